// Start-up, exit, and the card file: showing a card, opening and creating card files.

#include "ui/tform1.h"

#include "platform/dialogs.h"
#include "platform/errorbox.h"
#include "session/cardtext.h"
#include "session/listcollation.h"
#include "settings/storage.h"
#include "store/cardfileopening.h"
#include "ui/cardlistview.h"
#include "ui/lettertabbar.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QToolButton>

namespace {

// Builds an error box request with one OK button, which is also the default; the start-up and open
// failures below use it.
MessageBoxRequest errorMessage(const QString& text, const QString& caption)
{
    return {text, caption, MessageIcon::Error, MessageButton::Ok, MessageButton::Ok};
}

FileDialogRequest cardFileDialog()
{
    return {QStringLiteral("Визитки (*.kcf);;Все файлы (*)"), QStringLiteral("kcf"),
            QStringLiteral("main"), true};
}

// A warning rather than an error, since the file is still opened, only for reading; the name is
// converted to native separators here, so callers pass it raw.
MessageBoxRequest lockedMessage(const QString& fileName, const QString& caption)
{
    return {QStringLiteral("Файл с базой данных %1 уже открыт в другом окне программы.\nОн "
                           "открыт только для чтения: изменения в нём сохранить нельзя.")
                .arg(QDir::toNativeSeparators(fileName)),
            caption, MessageIcon::Warning, MessageButton::Ok, MessageButton::Ok};
}

// Confirming the file dialog makes the chosen file's folder the current directory, where the
// work file, the page and the help are looked for afterwards.
void enterFolderOf(const QString& fileName)
{
    // absolutePath gives the containing folder even for a file that does not exist yet, as in
    // N4Click, where the chosen file is about to be created.
    QDir::setCurrent(QFileInfo(fileName).absolutePath());
}

} // namespace

// Settings are restored and a start-up card shown only when openStartupCardFile reports a usable
// file; a newly created file or a failure skips both, but setOptions still runs in every case.
void TForm1::FormCreate()
{
    if (openStartupCardFile()) {
        // Marks, colours and fonts before the first card; the window's state and place.
        m_storage->RestoreSettings();
        applyStartupMode();
    }
    // Later restores leave the window where it is.
    m_storage->setOptions(fpState);
}

// Returns true for Opened, ReadOnly and LockedReadOnly, the outcomes that leave a file to read
// cards from; Created, CreateFailed and Failed return false after their own message box.
bool TForm1::openStartupCardFile()
{
    const QString caption = QStringLiteral("Ошибка открытия файла");
    // Read before openAtStartup; the Created and ReadOnly messages show it.
    const QString shownName = QDir::toNativeSeparators(m_session.file().fileName());
    const CardFileOpeningResult opened = m_session.openAtStartup();
    switch (opened.outcome) {
    case CardFileOpening::Opened:
        showOpeningNotice(opened);
        return true;
    case CardFileOpening::Created:
        m_dialogs.message(
            this, errorMessage(QStringLiteral("Файл с базой данных не найден.\n\rСоздан новый файл "
                                              "данных\n\r\n\r %1.")
                                   .arg(shownName),
                               caption));
        return false;
    case CardFileOpening::CreateFailed:
        // opened.error is dereferenced, so this outcome must come with an error.
        showStandardErrorBox(m_dialogs, this, *opened.error);
        return false;
    case CardFileOpening::ReadOnly:
        m_dialogs.message(this,
                          {QStringLiteral("Файл с базой данных %1 открыт только "
                                          "для чтения.\nИзменения в нём сохранить нельзя.")
                               .arg(shownName),
                           caption, MessageIcon::Warning, MessageButton::Ok, MessageButton::Ok});
        return true;
    case CardFileOpening::LockedReadOnly:
        m_dialogs.message(this, lockedMessage(m_session.file().fileName(), caption));
        return true;
    case CardFileOpening::Failed:
        break;
    }
    // Reached only by Failed breaking out of the switch, or by an outcome the switch does not
    // name; opened.error must be set for it.
    m_dialogs.message(this, errorMessage(opened.error->message(), caption));
    return false;
}

// The notice is optional: an empty one shows no box. It is shown after a start-up Opened and after
// any chosen file that did not fail.
void TForm1::showOpeningNotice(const CardFileOpeningResult& opened)
{
    if (opened.notice.isEmpty())
        return;
    m_dialogs.message(this, {opened.notice, QStringLiteral("Внимание!"), MessageIcon::Warning,
                             MessageButton::Ok, MessageButton::Ok});
}

void TForm1::applyStartupMode()
{
    // Indexes m_startupActions in the order createActions fills them: Random, First, Last, All.
    enum
    {
        Random,
        First,
        Last,
        All
    };
    bool shownOne = false;
    // The four actions share an exclusive group, so at most one branch runs. The catch reports any
    // failure of these reads as the file having no records.
    try {
        if (m_startupActions[Random]->isChecked()) {
            ReadData(m_session.randomPosition());
            shownOne = true;
        }
        if (m_startupActions[First]->isChecked()) {
            ReadData(0);
            shownOne = true;
        }
        if (m_startupActions[Last]->isChecked()) {
            // With no records this position is -1.
            ReadData(m_session.file().recordCount() - 1);
            shownOne = true;
        }
        // Lists every card and checks the show-all button to match; no single card is shown, so
        // shownOne stays false and the list is left as BitBtn15Click made it.
        if (m_startupActions[All]->isChecked()) {
            BitBtn15Click();
            m_showAllButton->setChecked(true);
        }
    } catch (const std::exception&) {
        m_dialogs.message(this, errorMessage(QStringLiteral("База данных не содержит записей.\n"),
                                             QStringLiteral("Ошибка чтения файла")));
        return;
    }
    if (shownOne)
        showOneCardInList();
}

void TForm1::showOneCardInList()
{
    L5Change();
    m_session.listCardOnView();
    showListing();
}

void TForm1::N7Click()
{
    // Unlike closing by the window frame, the menu exit also keeps the window's position; close()
    // then runs closeEvent, which calls windowClosing.
    m_storage->setOptions(fpState | fpPosition);
    close();
}

void TForm1::ReadData(qint64 position)
{
    // The session picks the card; drawCard then copies its fields into the display lines.
    m_session.showCardAt(position);
    drawCard();
}

void TForm1::drawCard()
{
    // Each row of CardEditorFields gets that field's text through shownText, or an empty string
    // when no card is on view, so a cleared view blanks every line.
    const bool shown = m_session.cardOnView();
    for (int i = 0; i < int(CardEditorFields.size()); ++i) {
        const CardField field = CardEditorFields[std::size_t(i)].field;
        setLineText(i, shown ? shownText(m_session.card().text(field)) : QString());
    }
}

void TForm1::ClearData()
{
    m_session.clearView();
    drawCard();
}

std::optional<QString> TForm1::chooseCardFile()
{
    // The view and the list are emptied before the dialog opens, so a cancelled dialog, returned
    // as an empty optional, still leaves the window blank.
    ClearData();
    clearLines();
    return m_dialogs.openFile(this, cardFileDialog());
}

void TForm1::N3Click()
{
    const std::optional<QString> fileName = chooseCardFile();
    if (!fileName)
        return;
    // The folder changes before the open is tried, so it changes even if opening then fails.
    enterFolderOf(*fileName);
    const QString caption = QStringLiteral("Ошибка открытия файла");
    const CardFileOpeningResult opened = m_session.openChosen(*fileName);
    if (opened.outcome == CardFileOpening::Failed) {
        const CardFileError::Code why = opened.error->code();
        // Not a card file at all is said as such; everything else as the file not found.
        const bool refused =
            why == CardFileError::Code::NotRegular || why == CardFileError::Code::TooLarge;
        m_dialogs.message(this, errorMessage(refused ? opened.error->message()
                                                     : QStringLiteral("Файл с базой данных не "
                                                                      "найден.\n"),
                                             caption));
        return;
    }
    // A locked file is still used: the warning is shown, then a card is read as for any opened
    // file.
    if (opened.outcome == CardFileOpening::LockedReadOnly)
        m_dialogs.message(this, lockedMessage(*fileName, caption));
    showOpeningNotice(opened);
    // Only CardFileError is caught here; it is reported as a file with no records.
    try {
        ReadData(m_session.randomPosition());
    } catch (const CardFileError&) {
        m_dialogs.message(
            this, errorMessage(QStringLiteral("База данных не содержит записей.\n"), caption));
    }
}

void TForm1::N4Click()
{
    const std::optional<QString> fileName = chooseCardFile();
    if (!fileName)
        return;
    // Replacing an existing file needs an explicit Yes; No is the default button.
    if (QFileInfo::exists(*fileName)) {
        const MessageButton answer = m_dialogs.message(
            this, {QStringLiteral("Файл %1 уже существует.\nЗаменить его пустым файлом визиток?")
                       .arg(QDir::toNativeSeparators(*fileName)),
                   QStringLiteral("Внимание!"), MessageIcon::Question,
                   MessageButton::Yes | MessageButton::No, MessageButton::No});
        if (answer != MessageButton::Yes)
            return;
    }
    enterFolderOf(*fileName);
    // No card is read afterwards: the view stays as chooseCardFile cleared it.
    m_session.create(*fileName);
}
