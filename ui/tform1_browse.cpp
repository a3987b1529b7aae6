// Browsing: the alphabets, the letter tabs, the card list, the search box and the e-mail line.

#include "ui/tform1.h"

#include "platform/desktop.h"
#include "platform/maillabel.h"
#include "session/cardsearch.h"
#include "session/cardtext.h"
#include "ui/cardlistview.h"
#include "ui/lettertabbar.h"

#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolButton>

#include <optional>

void TForm1::SetRU()
{
    m_desktop.activateKeyboardLayout(KeyboardLayout::Russian);
}

void TForm1::SetEN()
{
    m_desktop.activateKeyboardLayout(KeyboardLayout::UsEnglish);
}

void TForm1::SetRuEn()
{
    // The keyboard layout follows the Russian alphabet button: Russian when it is checked, US
    // English otherwise.
    if (m_rusButton->isChecked())
        SetRU();
    else
        SetEN();
}

void TForm1::SpdBtnRusClick()
{
    selectAlphabet(Alphabet::Russian);
}

void TForm1::SpdBtnLatClick()
{
    selectAlphabet(Alphabet::Latin);
}

void TForm1::selectAlphabet(Alphabet target)
{
    // The keyboard layout is switched on every call; the tabs and the list are rebuilt only when
    // the first tab's caption differs from the target alphabet's first caption, and then every
    // card is listed with the show-all button checked.
    SetRuEn();
    const QStringList captions = tabCaptions(target);
    if (m_letterTabs->caption(0) == captions.first())
        return;
    m_letterTabs->setCaptions(captions);
    m_letterTabs->update();
    m_showAllButton->setChecked(true);
    BitBtn15Click();
}

void TForm1::PC1MouseDown()
{
    // A press on a letter tab means the list will follow a tab, not show every card.
    m_showAllButton->setChecked(false);
}

void TForm1::PC1Change()
{
    listCurrentTab(std::nullopt);
}

CardFilter TForm1::tabFilter(int tab) const
{
    // No current tab (index -1) gives the filter an empty caption.
    return letterTabFilter(tab >= 0 ? m_letterTabs->caption(tab) : QString());
}

void TForm1::listCurrentTab(std::optional<CardListing> listed)
{
    // Unlike listAll, the card view is emptied before the list is rebuilt.
    ClearData();
    m_searchEdit->clear();
    clearLines();
    if (listed) {
        m_session.setListing(std::move(*listed));
        showListing();
    } else {
        // A read failure here ends the list at the last card read, without a message.
        scanLines(tabFilter(m_letterTabs->currentIndex()), ReadFailure::EndsListSilently);
    }
    showFirstLine();
}

void TForm1::BitBtn15Click()
{
    listAll(std::nullopt);
}

void TForm1::listAll(std::optional<CardListing> listed)
{
    m_searchEdit->clear();
    clearLines();
    if (listed) {
        m_session.setListing(std::move(*listed));
        showListing();
    } else {
        scanLines(showAllFilter(alphabet()), ReadFailure::EndsListSilently);
    }
    // The card at position 0 is read before the first line is made current.
    ReadData(0);
    showFirstLine();
}

void TForm1::scanLines(const CardFilter& wanted, ReadFailure onFailure)
{
    const std::optional<CardFileError> failure = m_session.listCards(wanted);
    // The listing is shown before any rethrow, so the lines read before a failure stay in the
    // list.
    showListing();
    if (failure && onFailure == ReadFailure::IsReported)
        throw *failure;
}

void TForm1::showListing()
{
    m_cardList->setListing(m_session.sharedListing());
}

void TForm1::clearLines()
{
    m_session.clearListing();
    m_cardList->clearLines();
}

void TForm1::showFirstLine()
{
    m_cardList->setCurrentLine(0);
    RxEdit1Click();
}

void TForm1::RxEdit1Click()
{
    // Outside the view state a click on a list line leaves the editors' texts alone.
    if (m_session.state() != CardSession::State::View)
        return;
    // An empty list or a line without a card leaves the view as it was.
    ReadOfClick();
}

bool TForm1::ReadOfClick()
{
    if (!m_session.showListedCard(m_cardList->currentLine()))
        return false;
    drawCard();
    L5Change();
    return true;
}

void TForm1::L5Change()
{
    // An empty surname gives an empty initial; turnedTabIndex decides from it, the current tab and
    // the captions which tab to turn to.
    const QString initial = m_session.card().text(CardField::Surname).left(1);
    m_letterTabs->setCurrentIndex(turnedTabIndex(m_letterTabs->currentIndex(),
                                                 m_letterTabs->captions(), initial, alphabet()));
}

void TForm1::L9Click()
{
    m_desktop.openUrl(mailUrl(m_mailLine->text(), m_mailLine->mailSubject()));
}

void TForm1::Edit11Change()
{
    // Every change empties the list first, so an emptied search box leaves no lines.
    clearLines();
    QString text = m_searchEdit->text();
    if (text.isEmpty())
        return;
    const QString normalized = normalizedSearchText(text);
    if (normalized != text) {
        // The replaced text is searched once, here.
        const QSignalBlocker blocker(m_searchEdit);
        // The blocker keeps this setText from emitting the change again; the cursor then goes to
        // the end of the new text.
        m_searchEdit->setText(normalized);
        m_searchEdit->setCursorPosition(int(normalized.size()));
        text = normalized;
    }
    const SurnamePrefixMatch match(text);
    // A failure while searching is thrown after the lines read so far are shown.
    scanLines([&](CardRecordView record) { return match.matches(record); },
              ReadFailure::IsReported);
    showFirstLine();
    m_showAllButton->setChecked(false);
}
