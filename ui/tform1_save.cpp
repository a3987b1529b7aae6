// Saving the editors into the card file and deleting the card on view.

#include "ui/tform1.h"

#include "platform/dialogs.h"
#include "store/carddeletion.h"
#include "store/cardlisting.h"
#include "store/cardlistkey.h"
#include "ui/alphabet.h"
#include "ui/cardlistview.h"
#include "ui/cardsearch.h"
#include "ui/cardtext.h"
#include "ui/lettertabbar.h"

#include <QToolButton>

#include <memory>

namespace {

const QString WorkFileName = QStringLiteral("data.bak");

MessageBoxRequest attention(const QString& text)
{
    return {text, QStringLiteral("Внимание!"), MessageIcon::Question, MessageButton::Ok,
            MessageButton::Ok};
}

} // namespace

void TForm1::WriteData()
{
    CardRecord record = recordFromEditors(editorTexts(), editedOrigin());
    if (m_addMode == 1) {
        const qint64 end = m_cardFile.recordCount();
        record.setRecordNo(qint32(end));
        m_cardFile.writeAt(end, record);
    } else {
        // In place, at the card's own position, and only while it is still the card that was
        // opened for editing; its position becomes its record number, and the card to return to.
        const std::optional<EditorOrigin> origin = editedOrigin();
        record.setRecordNo(qint32(m_currentPosition));
        m_cardFile.replaceAt(m_currentPosition, origin ? origin->record : m_cardBuffer, record);
        m_currentRecordNo = qint32(m_currentPosition);
    }
    m_cardBuffer = record;
}

void TForm1::SpdBtnWriteClick()
{
    if (m_state == ViewState::View)
        return;
    const QString surname = editorText(1);
    const QString givenNames = editorText(2);
    if (surname.isEmpty() || surname == QStringLiteral("Фамилия")) {
        m_dialogs.message(this, attention(QStringLiteral("Вы не ввели фамилию...")));
        return;
    }
    if (refuseUnstorableText())
        return;
    // A new card: one pass checks for a card of the same names and reads the lines of the tab
    // the new card turns to, which are listed after the write unless the file changed meanwhile.
    std::optional<CardListing> relisted;
    CardFilter tabOfNewCard;
    if (m_addMode == 1) {
        const CardRecord added = recordFromEditors(editorTexts(), editedOrigin());
        tabOfNewCard =
            tabFilter(turnedTabIndex(m_letterTabs->currentIndex(), m_letterTabs->captions(),
                                     added.text(CardField::Surname).left(1), alphabet()));
        const CardNameMatch sameNames(surname, givenNames);
        bool duplicate = false;
        relisted.emplace();
        listCards(
            m_cardFile,
            [&](CardRecordView record) {
                duplicate = duplicate || sameNames.matches(record);
                return tabOfNewCard(record);
            },
            *relisted);
        if (duplicate) {
            m_dialogs.message(this, attention(QStringLiteral("Визитка для \n\r") + surname +
                                              QLatin1Char(' ') + givenNames +
                                              QStringLiteral("\n\r уже существует.")));
            return;
        }
        if (!relisted->stamp() || m_cardFile.stamp() != *relisted->stamp())
            relisted.reset();
    }
    WriteData();
    if (relisted) {
        if (tabOfNewCard(m_cardBuffer))
            relisted->appendCard(m_cardBuffer, m_cardBuffer.recordNo()); // its place
        relisted->setStamp(m_cardFile.stamp());
    }
    m_showAllButton->setChecked(false);
    L5Change();
    SpdBtnKardoliClick();
    listCurrentTab(std::move(relisted));
}

bool TForm1::refuseUnstorableText()
{
    const std::optional<UnstorableCharacter> found =
        findUnstorableCharacter(editorFieldValues(editorTexts(), editedOrigin()));
    if (!found)
        return false;
    const CardEditorField& editor = CardEditorFields[std::size_t(found->editorIndex)];
    m_dialogs.message(
        this,
        {QStringLiteral("Поле «%1» содержит знак «%2», который нельзя сохранить в файле "
                        "визиток.\nЗамените или удалите его.")
             .arg(QString::fromUtf16(editor.placeholder), found->character),
         QStringLiteral("Внимание!"), MessageIcon::Warning, MessageButton::Ok, MessageButton::Ok});
    return true;
}

void TForm1::BitBtnDelClick()
{
    // Only the card on view is deleted, never one the user cannot see.
    if (m_state != ViewState::View || !m_cardOnView)
        return;
    const MessageButton answer = m_dialogs.message(
        this, {QStringLiteral("Сейчас выбранная визитка будет удалена.\nПродолжить?"),
               QStringLiteral("Внимание!"), MessageIcon::Warning,
               MessageButton::Ok | MessageButton::Cancel, MessageButton::Cancel});
    if (answer != MessageButton::Ok)
        return;
    // The list is made anew from the deletion's own pass over the cards.
    const bool showingAll = m_showAllButton->isChecked();
    const CardFilter listed =
        showingAll ? showAllFilter() : tabFilter(m_letterTabs->currentIndex());
    CardListing relisted;
    relisted.reserve(m_cardFile.recordCount());
    {
        const std::unique_ptr<JobProgress> progress =
            m_dialogs.showProgress(this, {QStringLiteral("Удаление визитки"),
                                          QStringLiteral("Перезапись файла визиток…")});
        deleteCardAt(
            m_cardFile, m_currentPosition, m_cardBuffer, WorkFileName,
            [&](qint64 newPosition, QByteArrayView record) {
                const CardRecordView card(record.data());
                if (listed(card))
                    relisted.appendCard(card, newPosition);
            },
            progress.get());
    }
    relisted.setStamp(m_cardFile.stamp());
    if (showingAll)
        listAll(std::move(relisted));
    else
        listCurrentTab(std::move(relisted));
}
