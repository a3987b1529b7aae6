/*
 * Holds one bound CardFile, the card last read with its position and record number, the view, edit
 * and add state, and a sorted listing shared as an immutable pointer. showCardAt and
 * showListedCard set the card, number and position together. beginEdit and beginAdd leave the view
 * state; save() and returnToView() bring it back. save() checks the editors and writes through
 * write(), and after an add it reuses the duplicate check's pass as the new listing. Listing
 * changes replace the pointer instead of changing the lines, so a view holding the old one keeps
 * it whole.
 */
#include "session/cardsession.h"

#include "store/carddeletion.h"
#include "store/cardlistkey.h"
#include "store/cp1251.h"
#include "session/cardsearch.h"
#include "session/listcollation.h"

#include <QDateTime>

namespace {

// The editors of the names, in CardEditorFields.
constexpr std::size_t SurnameEditor = 1;
constexpr std::size_t GivenNamesEditor = 2;

} // namespace

const QString CardSession::DefaultFileName = QStringLiteral("kardoli.kcf");
const QString CardSession::WorkFileName = QStringLiteral("data.bak");

// Only the caption's first Windows-1251 byte is compared with each card's initial. A card with an
// empty surname has no initial, so it never matches.
CardFilter letterTabFilter(const QString& caption)
{
    if (caption.isEmpty())
        return [](CardRecordView) { return false; };
    const unsigned char wanted = static_cast<unsigned char>(cp1251::encode(caption)[0]);
    return [wanted](CardRecordView record) { return surnameInitial(record) == wanted; };
}

CardFilter showAllFilter(Alphabet alphabet)
{
    return [alphabet](CardRecordView record) {
        const std::optional<unsigned char> initial = surnameInitial(record);
        return initial && listedByShowAll(*initial, alphabet);
    };
}

// The clock's milliseconds are cut to 32 bits for the seed. The listing starts empty but not null,
// so listing() can always dereference it.
CardSession::CardSession()
    : m_random(quint32(QDateTime::currentMSecsSinceEpoch())),
      m_listing(std::make_shared<const CardListing>())
{
    m_file.bind(DefaultFileName);
}

CardFileOpeningResult CardSession::openAtStartup()
{
    return openCardFile(m_file, OpeningRule::Startup);
}

CardFileOpeningResult CardSession::openChosen(const QString& fileName)
{
    m_file.bind(fileName);
    // Reset so that showCardAgain() on the new file reads record 0 rather than a place in the old
    // file.
    m_currentRecordNo = 0;
    m_currentPosition = -1;
    return openCardFile(m_file, OpeningRule::Chosen);
}

void CardSession::create(const QString& fileName)
{
    m_file.bind(fileName);
    m_currentRecordNo = 0;
    m_currentPosition = -1;
    m_file.create();
}

void CardSession::showCardAt(qint64 position)
{
    m_card = m_file.readAt(position);
    m_cardOnView = true;
    m_currentRecordNo = m_card.recordNo();
    m_currentPosition = position;
}

bool CardSession::showListedCard(qsizetype line)
{
    if (line < 0 || line >= m_listing->size() || !m_file.isOpen())
        return false;
    // Several cards may carry the same key: the one stored last is the one put on view.
    std::optional<ListedCard> found;
    try {
        // A read failure leaves `found` empty, so the method answers false with nothing changed.
        found = m_listing->cardOf(m_file, line);
    } catch (const CardFileError&) {
        // A file that cannot be read shows nothing new.
    }
    if (!found)
        return false;
    m_card = found->record;
    m_cardOnView = true;
    m_currentRecordNo = m_card.recordNo();
    m_currentPosition = found->position;
    return true;
}

qint64 CardSession::randomPosition()
{
    const qint64 count = m_file.recordCount();
    // bounded(n) answers 0…n-1: with 5 records, 0 to 4.
    return count > 0 ? qint64(m_random.bounded(quint64(count))) : 0;
}

bool CardSession::beginEdit(const EditorTexts& given)
{
    if (!canChangeCardOnView())
        return false;
    // The card and the texts as given are kept, so write() can replace exactly the card that was
    // opened.
    m_editorOrigin = EditorOrigin{m_card, given};
    m_cardOnView = false;
    m_state = State::Edit;
    return true;
}

bool CardSession::beginAdd()
{
    if (m_state != State::View)
        return false;
    m_editorOrigin.reset();
    m_cardOnView = false;
    m_state = State::Add;
    return true;
}

void CardSession::returnToView()
{
    m_state = State::View;
    m_editorOrigin.reset();
}

void CardSession::showCardAgain()
{
    // By its place: its number may name another card in a file joined from two.
    showCardAt(m_currentPosition >= 0 ? m_currentPosition : m_currentRecordNo);
}

SaveResult CardSession::save(const EditorTexts& editorTexts,
                             const std::function<CardFilter(const CardRecord&)>& listedAfterAdd)
{
    using Outcome = SaveResult::Outcome;
    // Every check comes before any write, so each early outcome leaves the file and the state as
    // they were.
    if (m_state == State::View)
        return {Outcome::NotEditing, {}, {}};
    const QString& surname = editorTexts[SurnameEditor];
    if (surname.isEmpty() ||
        surname == QString::fromUtf16(CardEditorFields[SurnameEditor].placeholder))
        return {Outcome::NoSurname, {}, {}};
    if (const std::optional<UnstorableCharacter> found =
            findUnstorableCharacter(editorFieldValues(editorTexts, m_editorOrigin)))
        return {Outcome::Unstorable, found, {}};

    // A new card: one pass checks for a card of the same names and reads the lines listed
    // after the write, which stand unless the file changed meanwhile.
    std::optional<CardListing> relisted;
    CardFilter listedAfter;
    if (m_state == State::Add) {
        // The filter is built from the new card itself, so the caller can choose the listing by
        // that card.
        listedAfter = listedAfterAdd(recordFromEditors(editorTexts, m_editorOrigin));
        const CardNameMatch sameNames(surname, editorTexts[GivenNamesEditor]);
        bool duplicate = false;
        relisted.emplace();
        ::listCards(
            m_file,
            [&](CardRecordView record) {
                // Once a duplicate is seen, matches() is skipped, but every record still goes
                // through listedAfter, so the pass ends with complete lines.
                duplicate = duplicate || sameNames.matches(record);
                return listedAfter(record);
            },
            *relisted);
        if (duplicate)
            return {Outcome::Duplicate, {}, {}};
        // Dropped when the pass carried no stamp or the file changed after it; the caller then
        // reads the listing again.
        if (!relisted->stamp() || m_file.stamp() != *relisted->stamp())
            relisted.reset();
    }
    write(editorTexts);
    returnToView();
    if (relisted) {
        // The new card's position is the record number write() gave it, the old record count. The
        // stamp is then taken after the write, so it matches the file.
        if (listedAfter(m_card))
            relisted->appendCard(m_card, m_card.recordNo()); // its place
        relisted->setStamp(m_file.stamp());
    }
    return {Outcome::Saved, {}, std::move(relisted)};
}

void CardSession::write(const EditorTexts& editorTexts)
{
    CardRecord record = recordFromEditors(editorTexts, m_editorOrigin);
    if (m_state == State::Add) {
        // Example: with 12 records the card is written at position 12 and carries number 12.
        const qint64 end = m_file.recordCount();
        record.setRecordNo(qint32(end));
        m_file.writeAt(end, record);
    } else {
        // In place, at the card's own position, and only while it is still the card that was
        // opened for editing; its position becomes its record number, and the card to return to.
        record.setRecordNo(qint32(m_currentPosition));
        m_file.replaceAt(m_currentPosition, m_editorOrigin ? m_editorOrigin->record : m_card,
                         record);
        // m_currentPosition is already this place; in the add state neither value moves, so the
        // card on view before stays the card to return to.
        m_currentRecordNo = qint32(m_currentPosition);
    }
    m_card = record;
}

std::optional<CardListing> CardSession::deleteCardOnView(const CardFilter& listed,
                                                          JobProgress* progress)
{
    if (!canChangeCardOnView())
        return std::nullopt;
    CardListing relisted;
    // The record count is an upper bound on the lines the deletion can list.
    relisted.reserve(m_file.recordCount());
    deleteCardAt(m_file, m_currentPosition, m_card, WorkFileName,
                 [&](qint64 newPosition, QByteArrayView record) {
                     const CardRecordView card(record.data());
                     if (listed(card))
                         relisted.appendCard(card, newPosition);
                 },
                 progress);
    relisted.setStamp(m_file.stamp());
    return relisted;
}

void CardSession::clearListing()
{
    // Skips a new allocation when already empty; replacing instead of clearing leaves views that
    // share the old lines untouched.
    if (!m_listing->isEmpty())
        m_listing = std::make_shared<const CardListing>();
}

void CardSession::setListing(CardListing lines)
{
    sortCardListing(lines);
    m_listing = std::make_shared<const CardListing>(std::move(lines));
}

std::optional<CardFileError> CardSession::listCards(const CardFilter& wanted)
{
    // No open card file is a failure of its own, which reaches the caller.
    m_file.recordCount();
    CardListing lines;
    std::optional<CardFileError> failure;
    // Lines read before a failure are kept and shown, and the error is handed back.
    try {
        ::listCards(m_file, wanted, lines);
    } catch (const CardFileError& error) {
        failure = error;
    }
    setListing(std::move(lines));
    return failure;
}

void CardSession::listCardOnView()
{
    CardListing listing;
    // The line carries the card's place in the file rather than its number.
    listing.appendCard(m_card, m_currentPosition);
    setListing(std::move(listing));
}
