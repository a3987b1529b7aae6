#pragma once

// A main window on card files of the test's own, in a folder of its own, with scripted dialogs.

#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "store/cardrecord.h"
#include "tests/testfiles.h"
#include "ui/tform1.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class QAction;
class QWidget;

struct CardTexts
{
    QString surname = {};
    QString givenNames = {};
    QString organization = {};
    QString position = {};
    QString address = {};
    QString phone = {};
    QString comments = {};
    QString birthDate = {};
    QString email = {};
};

enum class StartupMode
{
    Random,
    First,
    Last,
    All,
    None
};

class FormFixture
{
public:
    FormFixture();
    ~FormFixture();

    static CardRecord card(const CardTexts& texts, qint32 recordNo);
    // Cards numbered by their position.
    static QList<CardRecord> cards(const QList<CardTexts>& texts);
    static QByteArray bytesOf(const QList<CardRecord>& records);

    QString path(const QString& name) const;
    void writeFile(const QString& name, const QByteArray& bytes) const;
    void writeCards(const QList<CardRecord>& records, const QString& name = "kardoli.kcf") const;
    QByteArray readFile(const QString& name = "kardoli.kcf") const;
    QList<CardRecord> readCards(const QString& name = "kardoli.kcf") const;

    // Creates the window, marks the start-up mode and runs its start-up.
    TForm1& start(StartupMode mode = StartupMode::Last);

    // The control of that name; the test fails when there is none.
    template <class T = QWidget> T* child(const char* name) const
    {
        T* found = form->findChild<T*>(QLatin1String(name));
        if (!found)
            testfiles::fail(QStringLiteral("no control named %1").arg(QLatin1String(name)));
        return found;
    }
    QAction* action(const char* name) const;
    QStringList listLines() const;
    int currentListLine() const;
    int activeTab() const;
    // L1…L9 as shown, in that order.
    QStringList cardLines() const;
    // Clicks the letter tab with this caption, as the user would.
    void chooseTab(const QString& caption);
    // Clicks a list line with the left button, as the user would.
    void chooseListLine(int row);
    // A mouse button pressed on one line, moved to another and released there.
    void dragListLines(int fromRow, int toRow);
    void rightClickListLine(int row);
    void keyList(Qt::Key key);
    void typeSearch(const QString& text);
    void click(const char* buttonName);
    void setEditor(int index, const QString& text);

    QTemporaryDir dir;
    QString previousDir;
    ScriptedDialogs dialogs;
    RecordingDesktop desktop;
    std::unique_ptr<TForm1> form;
};

// The texts of the message boxes shown, in order.
QStringList messageTexts(const ScriptedDialogs& dialogs);
