#pragma once

// What the program asks of the desktop around it: opening an address with the associated
// program, and switching the keyboard layout.

#include <QList>
#include <QUrl>

enum class KeyboardLayout
{
    Russian,
    UsEnglish
};

class Desktop
{
public:
    virtual ~Desktop() = default;
    // Opens a mail address, a page or a file with the desktop's own association; never a shell.
    // False when the desktop has no program to hand it to.
    virtual bool openUrl(const QUrl& url) = 0;
    // Locks the Russian or US-English keyboard group; does nothing where there is none.
    virtual void activateKeyboardLayout(KeyboardLayout layout) = 0;
};

class SystemDesktop : public Desktop
{
public:
    bool openUrl(const QUrl& url) override;
    void activateKeyboardLayout(KeyboardLayout layout) override;
};

// Records what was asked, for tests.
class RecordingDesktop : public Desktop
{
public:
    bool openUrl(const QUrl& url) override
    {
        openedUrls.append(url);
        return opens;
    }
    void activateKeyboardLayout(KeyboardLayout layout) override { layouts.append(layout); }

    bool opens = true; // false: as a desktop without a program for the address
    QList<QUrl> openedUrls;
    QList<KeyboardLayout> layouts;
};

// A file the desktop hands over as a vCard (by its name: ".vcf" or ".vcard", any case).
bool isVCardFileName(const QString& fileName);

// "mailto:" + address + "?Subject=" + subject, built from its parts so an address cannot add
// further header fields or change the scheme.
QUrl mailUrl(const QString& address, const QString& subject);
