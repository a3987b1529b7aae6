// Browsing: the alphabets, the letter tabs, the card list, the search box and the e-mail line.

#include "ui/tform1.h"

#include "platform/desktop.h"
#include "platform/maillabel.h"
#include "session/cardsearch.h"
#include "session/cardtext.h"
#include "session/listcollation.h"
#include "store/cardlistkey.h"
#include "store/cp1251.h"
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
    m_showAllButton->setChecked(false);
}

void TForm1::PC1Change()
{
    listCurrentTab(std::nullopt);
}

TForm1::CardFilter TForm1::tabFilter(int tab) const
{
    const QString caption = tab >= 0 ? m_letterTabs->caption(tab) : QString();
    if (caption.isEmpty())
        return [](CardRecordView) { return false; };
    const unsigned char wanted = static_cast<unsigned char>(cp1251::encode(caption)[0]);
    return [wanted](CardRecordView record) { return surnameInitial(record) == wanted; };
}

TForm1::CardFilter TForm1::showAllFilter() const
{
    return [current = alphabet()](CardRecordView record) {
        const std::optional<unsigned char> initial = surnameInitial(record);
        return initial && listedByShowAll(*initial, current);
    };
}

void TForm1::listCurrentTab(std::optional<CardListing> listed)
{
    ClearData();
    m_searchEdit->clear();
    m_cardList->clearLines();
    if (listed) {
        listAndShowFirst(std::move(*listed));
        return;
    }
    listAndShowFirst(
        scanLines(tabFilter(m_letterTabs->currentIndex()), ReadFailure::EndsListSilently));
}

void TForm1::BitBtn15Click()
{
    listAll(std::nullopt);
}

void TForm1::listAll(std::optional<CardListing> listed)
{
    m_searchEdit->clear();
    m_cardList->clearLines();
    m_cardList->setListing(inListOrder(
        listed ? std::move(*listed) : scanLines(showAllFilter(), ReadFailure::EndsListSilently)));
    ReadData(0);
    m_cardList->setCurrentLine(0);
    RxEdit1Click();
}

CardListing TForm1::scanLines(const std::function<bool(CardRecordView)>& wanted,
                              ReadFailure onFailure)
{
    // No open card file is a failure of its own, which reaches the caller.
    m_cardFile.recordCount();
    CardListing lines;
    try {
        listCards(m_cardFile, wanted, lines);
    } catch (const CardFileError&) {
        if (onFailure == ReadFailure::IsReported) {
            m_cardList->setListing(inListOrder(std::move(lines)));
            throw;
        }
    }
    return lines;
}

void TForm1::listAndShowFirst(CardListing lines)
{
    m_cardList->setListing(inListOrder(std::move(lines)));
    m_cardList->setCurrentLine(0);
    RxEdit1Click();
}

void TForm1::RxEdit1Click()
{
    if (m_editButton->isChecked())
        return;
    // An empty list or a line without a card leaves the view as it was.
    ReadOfClick();
}

bool TForm1::ReadOfClick()
{
    const int row = m_cardList->currentLine();
    if (row < 0 || row >= m_cardList->lineCount() || !m_cardFile.isOpen())
        return false;
    // Several cards may carry the same key: the one stored last is the one left on view.
    std::optional<ListedCard> found;
    try {
        found = m_cardList->listing().cardOf(m_cardFile, row);
    } catch (const CardFileError&) {
        // A file that cannot be read shows nothing new.
    }
    if (!found)
        return false;
    m_cardBuffer = found->record;
    showCard(m_cardBuffer);
    m_currentRecordNo = m_cardBuffer.recordNo();
    m_currentPosition = found->position;
    L5Change();
    return true;
}

void TForm1::L5Change()
{
    const QString initial = m_cardBuffer.text(CardField::Surname).left(1);
    m_letterTabs->setCurrentIndex(turnedTabIndex(m_letterTabs->currentIndex(),
                                                 m_letterTabs->captions(), initial, alphabet()));
}

void TForm1::L9Click()
{
    m_desktop.openUrl(mailUrl(m_mailLine->text(), m_mailLine->mailSubject()));
}

void TForm1::Edit11Change()
{
    m_cardList->clearLines();
    QString text = m_searchEdit->text();
    if (text.isEmpty())
        return;
    const QString normalized = normalizedSearchText(text);
    if (normalized != text) {
        // The replaced text is searched once, here.
        const QSignalBlocker blocker(m_searchEdit);
        m_searchEdit->setText(normalized);
        m_searchEdit->setCursorPosition(int(normalized.size()));
        text = normalized;
    }
    const SurnamePrefixMatch match(text);
    listAndShowFirst(scanLines([&](CardRecordView record) { return match.matches(record); },
                               ReadFailure::IsReported));
    m_showAllButton->setChecked(false);
}
