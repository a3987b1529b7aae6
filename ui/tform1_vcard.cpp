// vCard: the cards of the list to a vCard file, and the cards of a vCard file into the card file.

#include "ui/tform1.h"

#include "interchange/vcardfile.h"
#include "platform/dialogs.h"
#include "store/cardlistkey.h"
#include "ui/cardlistview.h"

#include <QAction>
#include <QDir>
#include <QItemSelectionModel>
#include <QMenu>
#include <QSet>
#include <QToolButton>

#include <algorithm>

namespace {

const QString ExportCaption = QStringLiteral("Экспорт в vCard");
const QString ImportCaption = QStringLiteral("Импорт из vCard");

MessageBoxRequest box(const QString& text, const QString& caption, MessageIcon icon)
{
    return {text, caption, icon, MessageButton::Ok, MessageButton::Ok};
}

} // namespace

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

QStringList TForm1::linesToExport() const
{
    QList<int> rows;
    for (const QModelIndex& index : m_cardList->selectionModel()->selectedIndexes())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    if (rows.isEmpty())
        return m_cardList->lines();
    QStringList lines;
    for (const int row : rows)
        lines.append(m_cardList->lineText(row));
    return lines;
}

void TForm1::VCardExportClick()
{
    // Never while the editors are open: the lookup would change the card being edited.
    if (m_session.state() != CardSession::State::View)
        return;
    const QStringList lines = linesToExport();
    QList<CardRecord> cards;
    QSet<qint64> taken; // lines with equal keys show one card: it is written once
    for (const std::optional<ListedCard>& found : findListedCards(m_session.file(), lines)) {
        if (found && !taken.contains(found->position)) {
            taken.insert(found->position);
            cards.append(found->record);
        }
    }
    if (cards.isEmpty()) {
        m_dialogs.message(this, box(QStringLiteral("В списке нет визиток для экспорта."),
                                    ExportCaption, MessageIcon::Information));
        return;
    }
    const QString offered = m_lastVCardFile.isEmpty()
                                ? QDir::current().absoluteFilePath(QStringLiteral("kardoli.vcf"))
                                : m_lastVCardFile;
    const std::optional<QString> fileName = m_dialogs.saveFile(
        this, {QStringLiteral("vCard (*.vcf)"), QStringLiteral("vcf"), offered, false});
    if (!fileName)
        return;
    m_lastVCardFile = *fileName;
    const Result<> exported = exportVCardFile(*fileName, cards, m_session.file().fileName());
    if (!exported)
        m_dialogs.message(this, box(exported.failure().message, ExportCaption, MessageIcon::Error));
}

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

void TForm1::importVCard(const QString& fileName)
{
    const VCardFileImport result = importVCardFile(m_session.file(), fileName);
    const bool imported = result.status == VCardFileImport::Status::Imported;
    m_dialogs.message(this, box(result.message, ImportCaption,
                                imported ? MessageIcon::Information : MessageIcon::Error));
    if (!imported || !m_session.file().isOpen() || m_session.file().recordCount() == 0)
        return;
    // Every card of the current alphabet, the new ones among them.
    m_showAllButton->setChecked(true);
    BitBtn15Click();
}
