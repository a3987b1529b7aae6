// Saving the editors into the card file and deleting the card on view.

#include "ui/tform1.h"

#include "platform/dialogs.h"
#include "store/carddeletion.h"
#include "store/cardlistkey.h"
#include "ui/cardtext.h"

#include <QToolButton>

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
    if (m_addMode == 1 && hasCardNamed(m_cardFile, surname, givenNames)) {
        m_dialogs.message(this, attention(QStringLiteral("Визитка для \n\r") + surname +
                                          QLatin1Char(' ') + givenNames +
                                          QStringLiteral("\n\r уже существует.")));
        return;
    }
    WriteData();
    m_showAllButton->setChecked(false);
    L5Change();
    SpdBtnKardoliClick();
    PC1Change();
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
    deleteCardAt(m_cardFile, m_currentPosition, m_cardBuffer, WorkFileName);
    if (m_showAllButton->isChecked())
        BitBtn15Click();
    else
        PC1Change();
}
