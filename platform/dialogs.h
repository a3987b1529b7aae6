#pragma once

// Every message box and dialog of the program goes through Dialogs, so tests can script the
// answers and read exactly what the user would have been shown.

#include "settings/fontvalue.h"
#include "store/jobprogress.h"

#include <QColor>
#include <QFlags>
#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QDialog;
class QPrinter;
class QWidget;

enum class MessageIcon
{
    None,
    Information,
    Question,
    Warning,
    Error
};

enum class MessageButton
{
    NoButton = 0x0,
    Ok = 0x1,
    Cancel = 0x2,
    Yes = 0x4,
    No = 0x8,
};
Q_DECLARE_FLAGS(MessageButtons, MessageButton)
Q_DECLARE_OPERATORS_FOR_FLAGS(MessageButtons)

struct MessageBoxRequest
{
    QString text;
    QString caption;
    MessageIcon icon = MessageIcon::None;
    MessageButtons buttons = MessageButton::Ok;
    MessageButton defaultButton = MessageButton::Ok;
};

struct FileDialogRequest
{
    QString nameFilters;   // Qt form: "Визитки (*.kcf);;Все файлы (*)"
    QString defaultSuffix; // added to a name typed without an extension
    QString initialName;
    bool confirmCreate = true; // a name that does not exist makes the dialog ask to create it
};

// A long job's progress dialog.
struct ProgressRequest
{
    QString caption; // the dialog's title
    QString text;    // what is being done, above the bar
};

// What became of one progress a scripted run was asked for.
struct ProgressRecord
{
    ProgressRequest request;
    qint64 calls = 0; // how often the job reported
    qint64 done = 0;  // its last report
    qint64 total = 0;
    bool cancelled = false;
};

// What a name chosen in the file dialog leads to: a folder that does not exist is refused (the
// dialog stays open), a missing file is asked about when the request says so.
enum class ChosenFileCheck
{
    Accept,
    FolderMissing,
    AskToCreate
};
ChosenFileCheck checkChosenFile(const QString& fileName, const FileDialogRequest& request);

class Dialogs
{
public:
    virtual ~Dialogs() = default;

    // Shows a modal message box; returns the button pressed. Closing the box without a button
    // answers Cancel when the box has one, otherwise its default button.
    virtual MessageButton message(QWidget* parent, const MessageBoxRequest& request) = 0;

    // The open-file dialog; the chosen absolute file name, or nothing when cancelled.
    virtual std::optional<QString> openFile(QWidget* parent, const FileDialogRequest& request) = 0;
    // The open-file dialog choosing one or more existing files; empty when cancelled. Unless
    // overridden, one file through openFile.
    virtual QStringList openFiles(QWidget* parent, const FileDialogRequest& request)
    {
        const std::optional<QString> one = openFile(parent, request);
        return one ? QStringList{*one} : QStringList{};
    }

    // The printer set-up: on confirmation the choice is applied to `printer` and true returned;
    // on cancel `printer` stays as it was.
    virtual bool setUpPrinter(QWidget* parent, QPrinter& printer) = 0;

    // Shows one of the program's own dialogs modally; returns its result code.
    virtual int showModal(QDialog& dialog) = 0;
    // The colour dialog opened on `initial`; the plain colour chosen, or nothing when cancelled.
    virtual std::optional<QColor> chooseColor(QWidget* parent, const QColor& initial) = 0;

    // The font dialog with a text colour, opened on `initial`; the font chosen (face, size,
    // style, character set, colour), or nothing when cancelled. What the user leaves alone comes
    // back exactly as `initial` has it.
    virtual std::optional<TFont> chooseFont(QWidget* parent, const TFont& initial) = 0;
    // The save-file dialog: asks before replacing an existing file. The chosen absolute file
    // name, or nothing when cancelled.
    virtual std::optional<QString> saveFile(QWidget* parent, const FileDialogRequest& request) = 0;

    // The progress of a long job that runs until the returned object goes: after half a second
    // a dialog with the request's caption and text, a bar and "Отмена"; the window repaints
    // meanwhile. Its advance() answers false once the user has cancelled.
    virtual std::unique_ptr<JobProgress> showProgress(QWidget* parent,
                                                      const ProgressRequest& request) = 0;
};

// Real dialogs of Qt Widgets.
class QtDialogs : public Dialogs
{
public:
    MessageButton message(QWidget* parent, const MessageBoxRequest& request) override;
    std::optional<QString> openFile(QWidget* parent, const FileDialogRequest& request) override;
    QStringList openFiles(QWidget* parent, const FileDialogRequest& request) override;
    bool setUpPrinter(QWidget* parent, QPrinter& printer) override;
    int showModal(QDialog& dialog) override;
    std::optional<QColor> chooseColor(QWidget* parent, const QColor& initial) override;
    std::optional<TFont> chooseFont(QWidget* parent, const TFont& initial) override;
    std::optional<QString> saveFile(QWidget* parent, const FileDialogRequest& request) override;
    std::unique_ptr<JobProgress> showProgress(QWidget* parent,
                                              const ProgressRequest& request) override;
};

// Answers from a script and keeps every request. An unscripted message box is answered with
// its default button (as if Enter were pressed); an unscripted file, colour or font dialog is
// cancelled.
class ScriptedDialogs : public Dialogs
{
public:
    MessageButton message(QWidget* parent, const MessageBoxRequest& request) override;
    std::optional<QString> openFile(QWidget* parent, const FileDialogRequest& request) override;
    bool setUpPrinter(QWidget* parent, QPrinter& printer) override;
    int showModal(QDialog& dialog) override;

    // The next printer set-up is confirmed with what `choose` sets on the printer; an
    // unscripted set-up is cancelled.
    void answerPrinterSetup(std::function<void(QPrinter&)> choose)
    {
        m_printerAnswers.push_back(std::move(choose));
    }
    // Runs while a modal dialog is "shown"; its return value is the dialog's result. Without
    // it a dialog is closed at once, rejected.
    std::function<int(QDialog&)> onModal;
    std::optional<QColor> chooseColor(QWidget* parent, const QColor& initial) override;
    std::optional<TFont> chooseFont(QWidget* parent, const TFont& initial) override;

    // When set, font dialogs are not scripted but shown by these (the real ones, which a test
    // then drives); their requests are still kept.
    Dialogs* fontDialogs = nullptr;

    void answerColor(const std::optional<QColor>& color) { m_colorAnswers.push_back(color); }
    void answerFont(const std::optional<TFont>& font) { m_fontAnswers.push_back(font); }

    void answerMessage(MessageButton button) { m_messageAnswers.push_back(button); }
    void answerFile(const std::optional<QString>& fileName)
    {
        m_fileAnswers.push_back(fileName.value_or(QString()));
    }

    QList<MessageBoxRequest> messages;
    QList<FileDialogRequest> fileRequests;
    int printerSetups = 0;
    QStringList modalDialogs;    // object names, in order
    QList<QColor> colorRequests; // the colour each colour dialog opened on
    QList<TFont> fontRequests;   // the font each font dialog opened on

    // The save-file dialog: scripted and kept apart from the open-file dialog.
    std::optional<QString> saveFile(QWidget* parent, const FileDialogRequest& request) override;
    void answerSaveFile(const std::optional<QString>& fileName)
    {
        m_saveAnswers.push_back(fileName.value_or(QString()));
    }
    QList<FileDialogRequest> saveRequests;

    // Every progress asked for, and what its job reported. A progress runs to its end unless
    // scripted: the next one answers false at its report number `call` (1 for the first).
    std::unique_ptr<JobProgress> showProgress(QWidget* parent,
                                              const ProgressRequest& request) override;
    void cancelProgressAt(qint64 call) { m_progressCancels.push_back(call); }
    QList<ProgressRecord> progresses;

private:
    std::deque<qint64> m_progressCancels;
    std::deque<QString> m_saveAnswers;
    std::deque<MessageButton> m_messageAnswers;
    std::deque<QString> m_fileAnswers; // a null text stands for a cancelled dialog
    std::deque<std::function<void(QPrinter&)>> m_printerAnswers;
    std::deque<std::optional<QColor>> m_colorAnswers;
    std::deque<std::optional<TFont>> m_fontAnswers;
};
