/*
 * Implements Dialogs twice. QtDialogs shows real Qt Widgets boxes and file, print and progress
 * dialogs. ScriptedDialogs answers each call from a per-kind queue that its answer methods fill,
 * and appends every request to public lists a test reads. Message boxes convert between
 * MessageButton flags and Qt standard buttons through one ordered table, which also sets the order
 * buttons are added and the fallback default. openFile loops on the Qt dialog, using
 * checkChosenFile and further message boxes, until a name is accepted or the dialog is cancelled.
 */
#include "platform/dialogs.h"

#include "platform/jobprogressdialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

namespace {

// MessageIcon::None, and any value the switch does not list, fall through to NoIcon.
QMessageBox::Icon toQtIcon(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Question:
        return QMessageBox::Question;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Error:
        return QMessageBox::Critical;
    case MessageIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// Each flag and each Qt button appears once in the table, so a lookup in either direction finds at
// most one pair.
struct ButtonPair
{
    MessageButton ours;
    QMessageBox::StandardButton qt;
};

// In the order the buttons appear in the box.
constexpr ButtonPair buttonPairs[] = {
    {MessageButton::Ok, QMessageBox::Ok},
    {MessageButton::Yes, QMessageBox::Yes},
    {MessageButton::No, QMessageBox::No},
    {MessageButton::Cancel, QMessageBox::Cancel},
};

// MessageButton::NoButton finds no pair and becomes QMessageBox::NoButton.
QMessageBox::StandardButton toQtButton(MessageButton button)
{
    for (const ButtonPair& pair : buttonPairs) {
        if (pair.ours == button)
            return pair.qt;
    }
    return QMessageBox::NoButton;
}

// A Qt button missing from the table, including NoButton when nothing counts as clicked, becomes
// MessageButton::NoButton, which message() then replaces.
MessageButton fromQtButton(QMessageBox::StandardButton button)
{
    for (const ButtonPair& pair : buttonPairs) {
        if (pair.qt == button)
            return pair.ours;
    }
    return MessageButton::NoButton;
}

} // namespace

MessageButton QtDialogs::message(QWidget* parent, const MessageBoxRequest& request)
{
    // A box without buttons could not be answered; Qt would add an OK button anyway.
    const MessageButtons buttons =
        request.buttons ? request.buttons : MessageButtons(MessageButton::Ok);

    QMessageBox box(parent);
    box.setIcon(toQtIcon(request.icon));
    box.setWindowTitle(request.caption);
    box.setTextFormat(Qt::PlainText);
    // Message texts break lines as LF CR; a carriage return has no glyph here.
    box.setText(QString(request.text).remove(QLatin1Char('\r')));
    // Buttons are added in table order, whatever order the flags were combined in.
    for (const ButtonPair& pair : buttonPairs) {
        if (buttons.testFlag(pair.ours))
            box.addButton(pair.qt);
    }

    // A default that is not among the buttons is replaced by the first present one in table order:
    // for buttons Yes|No with default Ok, the default becomes Yes.
    MessageButton defaultButton = request.defaultButton;
    if (!buttons.testFlag(defaultButton)) {
        for (const ButtonPair& pair : buttonPairs) {
            if (buttons.testFlag(pair.ours)) {
                defaultButton = pair.ours;
                break;
            }
        }
    }
    box.setDefaultButton(toQtButton(defaultButton));
    // Escape and the window's close button both "click" the escape button.
    const MessageButton escapeButton =
        buttons.testFlag(MessageButton::Cancel) ? MessageButton::Cancel : defaultButton;
    box.setEscapeButton(toQtButton(escapeButton));

    box.exec();
    // If the box closes without any button counting as clicked, the lookup yields NoButton and the
    // escape button stands in as the answer.
    const MessageButton answer = fromQtButton(box.standardButton(box.clickedButton()));
    return answer == MessageButton::NoButton ? escapeButton : answer;
}

// The folder test comes first, so a name in a missing folder is refused even where confirmCreate
// would ask. With confirmCreate cleared, any name in an existing folder is accepted.
ChosenFileCheck checkChosenFile(const QString& fileName, const FileDialogRequest& request)
{
    const QFileInfo file(fileName);
    if (!file.absoluteDir().exists())
        return ChosenFileCheck::FolderMissing;
    if (request.confirmCreate && !file.exists())
        return ChosenFileCheck::AskToCreate;
    return ChosenFileCheck::Accept;
}

// The open and save dialogs alike: filters, the suffix added to a bare name, the first name.
static void prepareFileDialog(QFileDialog& dialog, QFileDialog::AcceptMode mode,
                              const FileDialogRequest& request)
{
    // AnyFile lets a name that does not exist yet be typed; openFiles overrides it afterwards.
    dialog.setAcceptMode(mode);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The ";;"-joined string is split into Qt's list form; an empty string leaves the dialog's
    // filters unset.
    if (!request.nameFilters.isEmpty())
        dialog.setNameFilters(request.nameFilters.split(QStringLiteral(";;")));
    dialog.setDefaultSuffix(request.defaultSuffix);
    dialog.setSizeGripEnabled(true);
    if (!request.initialName.isEmpty())
        dialog.selectFile(request.initialName);
}

std::optional<QString> QtDialogs::openFile(QWidget* parent, const FileDialogRequest& request)
{
    QFileDialog dialog(parent);
    // The filters read by their names alone ("Визитки", "Все файлы"); a desktop's own dialog may
    // still show the patterns beside them.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    prepareFileDialog(dialog, QFileDialog::AcceptOpen, request);

    // A refused name, or declining to create a missing file, goes back to the dialog: the choice
    // is not made yet.
    while (dialog.exec() == QDialog::Accepted) {
        // An accepted dialog with no selection is shown again rather than treated as cancelled.
        const QStringList chosen = dialog.selectedFiles();
        if (chosen.isEmpty())
            continue;
        const QFileInfo file(chosen.first());
        // Native separators are used only in the messages; the returned name keeps Qt's '/' form.
        const QString shown = QDir::toNativeSeparators(file.absoluteFilePath());
        MessageBoxRequest question;
        question.caption = dialog.windowTitle();
        switch (checkChosenFile(file.absoluteFilePath(), request)) {
        case ChosenFileCheck::Accept:
            return file.absoluteFilePath();
        case ChosenFileCheck::FolderMissing:
            question.text =
                QStringLiteral("%1\nПуть не найден.\nПроверьте правильность пути.").arg(shown);
            question.icon = MessageIcon::Warning;
            // Only Ok is offered, so the answer is ignored and the loop reopens the file dialog.
            message(parent, question);
            continue;
        case ChosenFileCheck::AskToCreate:
            question.text = QStringLiteral("Файл «%1» не существует.\nСоздать его?").arg(shown);
            question.icon = MessageIcon::Question;
            question.buttons = MessageButton::Yes | MessageButton::No;
            question.defaultButton = MessageButton::Yes;
            // Yes|No has no Cancel, so closing this box counts as its default Yes and the name is
            // accepted.
            if (message(parent, question) == MessageButton::Yes)
                return file.absoluteFilePath();
            continue;
        }
    }
    // Reached only on cancel; every refusal above restarts the loop and runs exec() again.
    return std::nullopt;
}

// Answers are used first in, first out. Once the queue is empty, each box gets its own
// defaultButton as given, without the check against its buttons that QtDialogs makes.
MessageButton ScriptedDialogs::message(QWidget* /*parent*/, const MessageBoxRequest& request)
{
    messages.append(request);
    if (m_messageAnswers.empty())
        return request.defaultButton;
    const MessageButton answer = m_messageAnswers.front();
    m_messageAnswers.pop_front();
    return answer;
}

QStringList QtDialogs::openFiles(QWidget* parent, const FileDialogRequest& request)
{
    QFileDialog dialog(parent);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    prepareFileDialog(dialog, QFileDialog::AcceptOpen, request);
    // Set after the shared preparation so it replaces AnyFile; no checkChosenFile pass runs on
    // these names.
    dialog.setFileMode(QFileDialog::ExistingFiles);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
}

std::optional<QString> ScriptedDialogs::openFile(QWidget* /*parent*/,
                                                 const FileDialogRequest& request)
{
    fileRequests.append(request);
    if (m_fileAnswers.empty())
        return std::nullopt;
    const QString answer = m_fileAnswers.front();
    m_fileAnswers.pop_front();
    // answerFile(nullopt) queues a null QString, which reads back here as a cancel.
    if (answer.isNull())
        return std::nullopt;
    return answer;
}

bool QtDialogs::setUpPrinter(QWidget* parent, QPrinter& printer)
{
    // The print dialog chooses the printer and its options; it applies them to the printer
    // only when confirmed. Nothing is printed from here, so it confirms with "OK".
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("Настройка принтера"));
    // setOptions replaces the whole option set, so only printing to a file and the page-size
    // choice are enabled.
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    // Where no button box or Ok button is found, the dialog keeps its own label.
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>()) {
        if (QPushButton* confirm = buttons->button(QDialogButtonBox::Ok))
            confirm->setText(QStringLiteral("OK"));
    }
    return dialog.exec() == QDialog::Accepted;
}

int QtDialogs::showModal(QDialog& dialog)
{
    return dialog.exec();
}

// Every set-up is counted, confirmed or not. A queued function is moved out and popped before it
// runs on the real printer as the user's choice.
bool ScriptedDialogs::setUpPrinter(QWidget* /*parent*/, QPrinter& printer)
{
    ++printerSetups;
    if (m_printerAnswers.empty())
        return false;
    const std::function<void(QPrinter&)> choose = std::move(m_printerAnswers.front());
    m_printerAnswers.pop_front();
    choose(printer);
    return true;
}

int ScriptedDialogs::showModal(QDialog& dialog)
{
    // objectName is empty unless the dialog sets one, so tests tell dialogs apart by the names
    // given to them.
    modalDialogs.append(dialog.objectName());
    return onModal ? onModal(dialog) : int(QDialog::Rejected);
}

std::optional<QColor> ScriptedDialogs::chooseColor(QWidget* /*parent*/, const QColor& initial)
{
    colorRequests.append(initial);
    if (m_colorAnswers.empty())
        return std::nullopt;
    // A queued nullopt is a scripted cancel, as is an empty queue.
    const std::optional<QColor> answer = m_colorAnswers.front();
    m_colorAnswers.pop_front();
    return answer;
}

std::optional<TFont> ScriptedDialogs::chooseFont(QWidget* parent, const TFont& initial)
{
    fontRequests.append(initial);
    // The request is recorded before delegating, so fontRequests also lists requests shown by the
    // real dialogs; the scripted font queue is then not consulted.
    if (fontDialogs)
        return fontDialogs->chooseFont(parent, initial);
    if (m_fontAnswers.empty())
        return std::nullopt;
    const std::optional<TFont> answer = m_fontAnswers.front();
    m_fontAnswers.pop_front();
    return answer;
}

std::optional<QString> QtDialogs::saveFile(QWidget* parent, const FileDialogRequest& request)
{
    QFileDialog dialog(parent);
    prepareFileDialog(dialog, QFileDialog::AcceptSave, request);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    // A relative selection is made absolute against the current directory.
    return QFileInfo(dialog.selectedFiles().first()).absoluteFilePath();
}

std::optional<QString> ScriptedDialogs::saveFile(QWidget* /*parent*/,
                                                 const FileDialogRequest& request)
{
    // Kept in its own queue, so open and save answers can be scripted independently.
    saveRequests.append(request);
    if (m_saveAnswers.empty())
        return std::nullopt;
    const QString answer = m_saveAnswers.front();
    m_saveAnswers.pop_front();
    if (answer.isNull())
        return std::nullopt;
    return answer;
}

std::unique_ptr<JobProgress> QtDialogs::showProgress(QWidget* parent,
                                                     const ProgressRequest& request)
{
    // The dialog object is itself the JobProgress and lasts as long as the returned pointer.
    return std::make_unique<JobProgressDialog>(parent, request);
}

namespace {

// Reports into the record the scripted dialogs keep, found by its index: the list may grow
// while the job runs.
class ScriptedProgress : public JobProgress
{
public:
    ScriptedProgress(QList<ProgressRecord>& records, qsizetype index, qint64 cancelAt)
        : m_records(records), m_index(index), m_cancelAt(cancelAt)
    {
    }
    // Each report overwrites done and total. With cancelAt 3, the answers are true, true, false,
    // then false for every later report; cancelAt -1 never matches because calls start at 1.
    bool advance(qint64 done, qint64 total) override
    {
        ProgressRecord& record = m_records[m_index];
        ++record.calls;
        record.done = done;
        record.total = total;
        if (record.cancelled || record.calls == m_cancelAt)
            record.cancelled = true;
        return !record.cancelled;
    }

private:
    QList<ProgressRecord>& m_records;
    qsizetype m_index;
    qint64 m_cancelAt;
};

} // namespace

std::unique_ptr<JobProgress> ScriptedDialogs::showProgress(QWidget* /*parent*/,
                                                           const ProgressRequest& request)
{
    // Each progress takes the next scripted cancel point, in order; without one it stays -1 and
    // the job runs to its end.
    qint64 cancelAt = -1;
    if (!m_progressCancels.empty()) {
        cancelAt = m_progressCancels.front();
        m_progressCancels.pop_front();
    }
    // The record is appended first, so size() - 1 is the new record's index.
    progresses.append(ProgressRecord{request});
    return std::make_unique<ScriptedProgress>(progresses, progresses.size() - 1, cancelAt);
}
