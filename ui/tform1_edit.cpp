// The view, edit and add states of the window.

#include "ui/tform1.h"

#include "platform/dialogs.h"
#include "settings/storage.h"
#include "ui/cardtext.h"
#include "ui/lettertabbar.h"

#include <QAction>
#include <QCloseEvent>
#include <QLineEdit>
#include <QToolButton>

void TForm1::SpdBtnEditClick()
{
    // Only a card on view can be edited: a blank view, or editors already open, would have
    // the typed texts replaced by placeholders or an unseen card overwritten.
    if (m_state != ViewState::View || !m_cardOnView) {
        (m_state == ViewState::View ? m_kardoliButton : m_editButton)->setChecked(true);
        return;
    }
    setEditorsVisible(true);
    for (int i = 0; i < int(CardEditorFields.size()); ++i) {
        const QString text = lineText(i);
        setEditorText(i, text.isEmpty()
                             ? QString::fromUtf16(CardEditorFields[std::size_t(i)].placeholder)
                             : text);
    }
    m_addMode = 0;
    ClearData();
    enterEditorState(ViewState::Edit);
}

void TForm1::BitBtnAddClick()
{
    if (m_state != ViewState::View)
        return;
    ClearData();
    setEditorsVisible(true);
    for (int i = 0; i < int(CardEditorFields.size()); ++i)
        setEditorText(i, QString::fromUtf16(CardEditorFields[std::size_t(i)].placeholder));
    m_editButton->setChecked(true);
    m_addMode = 1;
    enterEditorState(ViewState::Add);
}

void TForm1::enterEditorState(ViewState state)
{
    m_state = state;
    m_editButton->setChecked(true);
    m_addButton->hide();
    m_deleteButton->hide();
    m_showAllButton->setEnabled(false);
    m_exitAction->setEnabled(false);
    // Printing and export read the card view, which the editors cover.
    m_printAction->setEnabled(false);
    m_htmlAction->setEnabled(false);
    for (QAction* item : m_styleItems)
        item->setVisible(false);
    if (state == ViewState::Edit)
        setBrowsingEnabled(false);
    auto* first = static_cast<QLineEdit*>(m_editors.front());
    first->setFocus(Qt::OtherFocusReason);
    first->selectAll();
}

void TForm1::SpdBtnKardoliClick()
{
    setEditorsVisible(false);
    m_state = ViewState::View;
    m_kardoliButton->setChecked(true);
    m_addButton->show();
    m_deleteButton->show();
    m_showAllButton->setEnabled(true);
    m_exitAction->setEnabled(true);
    m_printAction->setEnabled(true);
    m_htmlAction->setEnabled(true);
    for (QAction* item : m_styleItems)
        item->setVisible(true);
    ReadData(m_currentRecordNo);
    setBrowsingEnabled(true);
}

void TForm1::setBrowsingEnabled(bool enabled)
{
    m_letterTabs->setEnabled(enabled);
    m_rusButton->setEnabled(enabled);
    m_latButton->setEnabled(enabled);
}

void TForm1::SpdBtnClearClick()
{
    if (m_state == ViewState::View)
        return;
    for (int i = 0; i < int(m_editors.size()); ++i)
        setEditorText(i, QString());
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // "Выход" is disabled while the editors are open; closing the window then must not drop
    // what was typed without a word.
    if (m_state != ViewState::View) {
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
