// The view, edit and add states of the window.

#include "ui/tform1.h"

#include "platform/dialogs.h"
#include "session/cardtext.h"
#include "settings/storage.h"
#include "ui/lettertabbar.h"

#include <QAction>
#include <QCloseEvent>
#include <QLineEdit>
#include <QToolButton>

void TForm1::SpdBtnEditClick()
{
    // Only a card on view can be edited: a blank view, or editors already open, would have
    // the typed texts replaced by placeholders or an unseen card overwritten.
    if (!m_session.canChangeCardOnView()) {
        updateActions();
        return;
    }
    setEditorsVisible(true);
    for (int i = 0; i < int(CardEditorFields.size()); ++i) {
        const QString text = lineText(i);
        setEditorText(i, text.isEmpty()
                             ? QString::fromUtf16(CardEditorFields[std::size_t(i)].placeholder)
                             : text);
    }
    // What a save compares the editors with is what they hold now, as the boxes hand it back.
    m_session.beginEdit(editorTexts());
    drawCard();
    enterEditorState();
}

void TForm1::BitBtnAddClick()
{
    if (!m_session.beginAdd())
        return;
    drawCard();
    setEditorsVisible(true);
    for (int i = 0; i < int(CardEditorFields.size()); ++i)
        setEditorText(i, QString::fromUtf16(CardEditorFields[std::size_t(i)].placeholder));
    enterEditorState();
}

void TForm1::enterEditorState()
{
    updateActions();
    auto* first = static_cast<QLineEdit*>(m_editors.front());
    first->setFocus(Qt::OtherFocusReason);
    first->selectAll();
}

void TForm1::SpdBtnKardoliClick()
{
    setEditorsVisible(false);
    m_session.returnToView();
    updateActions();
    m_session.showCardAgain();
    drawCard();
}

void TForm1::updateActions()
{
    const bool viewing = m_session.state() == CardSession::State::View;
    (viewing ? m_kardoliButton : m_editButton)->setChecked(true);

    // The delete and add buttons cover the clear and write buttons while a card is viewed; a
    // covered button takes no focus.
    m_addButton->setVisible(viewing);
    m_deleteButton->setVisible(viewing);
    for (QToolButton* covered : {m_clearButton, m_writeButton})
        covered->setFocusPolicy(viewing ? Qt::NoFocus : Qt::TabFocus);

    m_showAllButton->setEnabled(viewing);
    // Leaving, or replacing the card file, while editors are open would drop what was typed or
    // let "Записать" write it over a card of another file.
    m_exitAction->setEnabled(viewing);
    m_openAction->setEnabled(viewing);
    m_createAction->setEnabled(viewing);
    // Printing and export show each card they write, which would replace the card being
    // edited; the printer set-up touches no card.
    m_printerAction->setEnabled(true);
    m_printAction->setEnabled(viewing);
    m_htmlAction->setEnabled(viewing);
    // The vCard export looks up the cards of the list lines and the import relists them; the
    // editors must not be left holding a card that is no longer the current one.
    m_vcardExportAction->setEnabled(viewing);
    m_vcardImportAction->setEnabled(viewing);
    // A sync rewrites the card file: never under an open editor.
    m_syncSetupAction->setEnabled(viewing);
    m_syncAction->setEnabled(viewing);
    // A recognized card is shown in the add state: only from the view state.
    m_recognizeAction->setEnabled(viewing);
    for (QAction* item : m_styleItems)
        item->setVisible(viewing);

    // Only the edit state holds the tabs and the alphabet still: it edits the card on view.
    const bool browsing = m_session.state() != CardSession::State::Edit;
    m_letterTabs->setEnabled(browsing);
    m_rusButton->setEnabled(browsing);
    m_latButton->setEnabled(browsing);
}

void TForm1::SpdBtnClearClick()
{
    if (m_session.state() == CardSession::State::View)
        return;
    for (int i = 0; i < int(m_editors.size()); ++i)
        setEditorText(i, QString());
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // "Выход" is disabled while the editors are open; closing the window then must not drop
    // what was typed without a word.
    if (m_session.state() != CardSession::State::View) {
        const MessageButton answer = m_dialogs.message(
            this, {QStringLiteral("Визитка не записана.\nЗакрыть программу без записи?"),
                   QStringLiteral("Внимание!"), MessageIcon::Warning,
                   MessageButton::Yes | MessageButton::No, MessageButton::No});
        if (answer != MessageButton::Yes) {
            event->ignore();
            return;
        }
    }
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        guarded([&] { m_storage->windowClosing(); });
}

std::array<QString, 9> TForm1::editorTexts() const
{
    std::array<QString, 9> texts;
    for (int i = 0; i < int(texts.size()); ++i)
        texts[std::size_t(i)] = editorText(i);
    return texts;
}
