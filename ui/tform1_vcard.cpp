// vCard: the cards of the list to a vCard file, and the cards of a vCard file into the card file.

#include "ui/tform1.h"

#include "interchange/vcardfile.h"
#include "platform/dialogs.h"
#include "ui/cardlistview.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QToolButton>

#include <memory>

namespace {

const QString ExportCaption = QStringLiteral("Экспорт в vCard");
const QString ImportCaption = QStringLiteral("Импорт из vCard");

// Builds an Ok-only message box with the given text, caption and icon.
MessageBoxRequest box(const QString& text, const QString& caption, MessageIcon icon)
{
    return {text, caption, icon, MessageButton::Ok, MessageButton::Ok};
}

} // namespace

// Both actions get object names and run their handlers inside guarded.
void TForm1::createVCardItems(QMenu* fileMenu)
{
    m_vcardExportAction = fileMenu->addAction(QStringLiteral("Экспорт в vCard…"));
    m_vcardExportAction->setObjectName(QStringLiteral("VCardExport"));
    m_vcardImportAction = fileMenu->addAction(QStringLiteral("Импорт из vCard…"));
    m_vcardImportAction->setObjectName(QStringLiteral("VCardImport"));
    connect(m_vcardExportAction, &QAction::triggered, this,
            [this] { guarded([this] { VCardExportClick(); }); });
    connect(m_vcardImportAction, &QAction::triggered, this,
            [this] { guarded([this] { VCardImportClick(); }); });
}

// Exports the listed cards to a file the user picks and reports the count written.
void TForm1::VCardExportClick()
{
    // Never while the editors are open: the lookup would change the card being edited.
    if (m_session.state() != CardSession::State::View)
        return;
    const auto nothingToExport = [this] {
        m_dialogs.message(this, box(QStringLiteral("В списке нет визиток для экспорта."),
                                    ExportCaption, MessageIcon::Information));
    };
    // An empty list is reported before any file dialog opens.
    if (m_cardList->lineCount() == 0)
        return nothingToExport();
    // The first time, the offered name is kardoli.vcf in the current directory. After that it is
    // the file last chosen.
    const QString offered = m_lastVCardFile.isEmpty()
                                ? QDir::current().absoluteFilePath(QStringLiteral("kardoli.vcf"))
                                : m_lastVCardFile;
    const std::optional<QString> fileName = m_dialogs.saveFile(
        this, {QStringLiteral("vCard (*.vcf)"), QStringLiteral("vcf"), offered, false});
    if (!fileName)
        return;
    // The name is remembered once chosen, even if the export then fails.
    m_lastVCardFile = *fileName;
    const QString shown = QDir::toNativeSeparators(*fileName);
    // The selected lines, or every line; a cancel leaves the file as it was.
    Result<qint64> result = qint64(0);
    {
        const std::unique_ptr<JobProgress> progress = m_dialogs.showProgress(
            this, {ExportCaption, QStringLiteral("Запись визиток в файл \"%1\"…").arg(shown)});
        // The export gets the session's listing and the selected rows. Its value is the number of
        // cards written.
        result = exportListedCards(*fileName, m_session.file(), m_session.listing(), selectedListRows(),
                                   progress.get());
    }
    if (!result)
        m_dialogs.message(this, box(result.failure().message, ExportCaption, MessageIcon::Error));
    else if (result.value() == 0)
        nothingToExport();
    else
        m_dialogs.message(
            this,
            box(QStringLiteral("В файл \"%1\" записано визиток: %2.").arg(shown).arg(result.value()),
                ExportCaption, MessageIcon::Information));
}

// Runs only in the View state. It asks for a .vcf or .vcard file, or any file, and imports it.
void TForm1::VCardImportClick()
{
    if (m_session.state() != CardSession::State::View)
        return;
    const std::optional<QString> fileName =
        m_dialogs.openFile(this, {QStringLiteral("vCard (*.vcf *.vcard);;Все файлы (*)"),
                                  QStringLiteral("vcf"), QString(), false});
    if (!fileName)
        return;
    importVCard(*fileName);
}

// Needs the View state and an open card file. Yes is the default answer, and the import runs
// inside guarded.
void TForm1::offerVCardImport(const QString& fileName)
{
    if (m_session.state() != CardSession::State::View || !m_session.file().isOpen())
        return;
    const MessageButton answer = m_dialogs.message(
        this, {QStringLiteral("Добавить визитки из файла \"%1\" в файл визиток \"%2\"?")
                   .arg(QDir::toNativeSeparators(fileName),
                        QDir::toNativeSeparators(m_session.file().fileName())),
               ImportCaption, MessageIcon::Question, MessageButton::Yes | MessageButton::No,
               MessageButton::Yes});
    if (answer == MessageButton::Yes)
        guarded([&] { importVCard(fileName); });
}

// Imports the file into the session's card file under a progress box, then shows the import's own
// message. The icon is Information only for Imported.
void TForm1::importVCard(const QString& fileName)
{
    VCardFileImport result;
    {
        const std::unique_ptr<JobProgress> progress = m_dialogs.showProgress(
            this, {ImportCaption, QStringLiteral("Чтение визиток из файла \"%1\"…")
                                      .arg(QDir::toNativeSeparators(fileName))});
        result = importVCardFile(m_session.file(), fileName, progress.get());
    }
    const bool imported = result.status == VCardFileImport::Status::Imported;
    m_dialogs.message(this, box(result.message, ImportCaption,
                                imported ? MessageIcon::Information : MessageIcon::Error));
    // The list is rebuilt only after an import, with the file still open and holding at least one
    // record.
    if (!imported || !m_session.file().isOpen() || m_session.file().recordCount() == 0)
        return;
    // Every card of the current alphabet, the new ones among them.
    m_showAllButton->setChecked(true);
    BitBtn15Click();
}
