// Saving the editors into the card file and deleting the card on view.

#include "ui/tform1.h"

#include "platform/dialogs.h"
#include "session/alphabet.h"
#include "session/cardtext.h"
#include "ui/lettertabbar.h"

#include <QToolButton>

#include <memory>

namespace {

// Builds the Ok-only box with a question icon and the "Внимание!" caption that the save and
// duplicate messages share.
MessageBoxRequest attention(const QString& text)
{
    return {text, QStringLiteral("Внимание!"), MessageIcon::Question, MessageButton::Ok,
            MessageButton::Ok};
}

} // namespace

// The session checks and stores the editor texts and returns an outcome. Any failure is reported
// and the editors are left as they are. After a successful save, the L5Change and
// SpdBtnKardoliClick steps run and then the list is rebuilt from the lines the save itself
// returns.
void TForm1::SpdBtnWriteClick()
{
    const EditorTexts texts = editorTexts();
    // A new card is listed with the lines of the tab it turns to.
    SaveResult result = m_session.save(texts, [this](const CardRecord& added) {
        // The tab is picked from the current tab index, the tab captions, the first character of
        // the added card's surname and the alphabet. The filter of that tab decides which lines
        // come back.
        return tabFilter(turnedTabIndex(m_letterTabs->currentIndex(), m_letterTabs->captions(),
                                        added.text(CardField::Surname).left(1), alphabet()));
    });
    if (result.outcome != SaveResult::Outcome::Saved) {
        reportUnsaved(result, texts);
        return;
    }
    // The save returns lines filtered by tab, so show-all is unchecked to match what is listed.
    m_showAllButton->setChecked(false);
    L5Change();
    SpdBtnKardoliClick();
    listCurrentTab(std::move(result.relisted));
}

// Turns a failed save outcome into a message box. Saved and NotEditing show nothing. The texts
// passed in are the ones the save was tried with.
void TForm1::reportUnsaved(const SaveResult& result, const EditorTexts& editorTexts)
{
    switch (result.outcome) {
    case SaveResult::Outcome::Saved:
    case SaveResult::Outcome::NotEditing:
        return;
    case SaveResult::Outcome::NoSurname:
        m_dialogs.message(this, attention(QStringLiteral("Вы не ввели фамилию...")));
        return;
    case SaveResult::Outcome::Unstorable: {
        // When the outcome is Unstorable, result.unstorable must be set, since it is dereferenced
        // without a check. Its editorIndex selects the CardEditorFields entry whose placeholder
        // names the field in the message.
        const CardEditorField& editor =
            CardEditorFields[std::size_t(result.unstorable->editorIndex)];
        m_dialogs.message(
            this, {QStringLiteral("Поле «%1» содержит знак «%2», который нельзя сохранить в файле "
                                  "визиток.\nЗамените или удалите его.")
                       .arg(QString::fromUtf16(editor.placeholder), result.unstorable->character),
                   QStringLiteral("Внимание!"), MessageIcon::Warning, MessageButton::Ok,
                   MessageButton::Ok});
        return;
    }
    case SaveResult::Outcome::Duplicate:
        // The message names the card by editor texts 1 and 2 as typed, not by the card already
        // stored.
        m_dialogs.message(this, attention(QStringLiteral("Визитка для \n\r") + editorTexts[1] +
                                          QLatin1Char(' ') + editorTexts[2] +
                                          QStringLiteral("\n\r уже существует.")));
        return;
    }
}

// Deletes after a confirmation and then rebuilds the list with the filter that matches the
// show-all button.
void TForm1::BitBtnDelClick()
{
    // Only the card on view is deleted, never one the user cannot see.
    if (!m_session.canChangeCardOnView())
        return;
    // Cancel is the default button, and any answer other than Ok leaves the card in place.
    const MessageButton answer = m_dialogs.message(
        this, {QStringLiteral("Сейчас выбранная визитка будет удалена.\nПродолжить?"),
               QStringLiteral("Внимание!"), MessageIcon::Warning,
               MessageButton::Ok | MessageButton::Cancel, MessageButton::Cancel});
    if (answer != MessageButton::Ok)
        return;
    // The list is made anew from the deletion's own pass over the cards.
    const bool showingAll = m_showAllButton->isChecked();
    std::optional<CardListing> relisted;
    {
        // The progress object lives only in this block, so it is released before the list is
        // rebuilt.
        const std::unique_ptr<JobProgress> progress =
            m_dialogs.showProgress(this, {QStringLiteral("Удаление визитки"),
                                          QStringLiteral("Перезапись файла визиток…")});
        relisted = m_session.deleteCardOnView(
            showingAll ? showAllFilter(alphabet()) : tabFilter(m_letterTabs->currentIndex()),
            progress.get());
    }
    // An empty optional means no listing came back, and the list is left untouched.
    if (!relisted)
        return;
    if (showingAll)
        listAll(std::move(relisted));
    else
        listCurrentTab(std::move(relisted));
}
