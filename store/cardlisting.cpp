/*
 * Keeps the card list in packed arrays: all keys in one byte buffer, then for each line one 64-bit
 * word holding its key's offset and length, and one 32-bit record number. listCards() fills it in
 * a single scan and stamps it only when the file's stamp is unchanged. reorder() moves the lines
 * into sorted order and points each run of equal keys at its highest record. cardOf() reads a card
 * directly when the stamp holds and the key still matches, and otherwise falls back to
 * findListedCard().
 */
#include "store/cardlisting.h"

#include "store/cp1251.h"

#include <algorithm>

// A key's length sits in the low 8 bits of its m_keyAt word.
static_assert(MaxListKeySize <= 255, "a key's length fits the byte kept for it");

void CardListing::clear()
{
    m_keys.clear();
    m_keyAt.clear();
    m_record.clear();
    m_stamp.reset();
}

void CardListing::reserve(qint64 lines)
{
    // This is an upper bound: each line may take up to MaxListKeySize key bytes.
    m_keys.reserve(m_keys.size() + std::size_t(lines) * MaxListKeySize);
    m_keyAt.reserve(m_keyAt.size() + std::size_t(lines));
    m_record.reserve(m_record.size() + std::size_t(lines));
}

void CardListing::append(QByteArrayView key, qint64 record)
{
    Q_ASSERT(key.size() <= qsizetype(KeyLengthMask));
    Q_ASSERT(record >= 0 && record < CardFile::MaxRecords);
    // For example, a 12-byte key at offset 1000 is stored as 1000 << 8 | 12 = 256012.
    m_keyAt.push_back(quint64(m_keys.size()) << KeyLengthBits | quint64(key.size()));
    m_keys.insert(m_keys.end(), key.begin(), key.end());
    // Fits in 32 bits because record is below 2^31.
    m_record.push_back(quint32(record));
}

void CardListing::appendCard(CardRecordView card, qint64 record)
{
    Q_ASSERT(record >= 0 && record < CardFile::MaxRecords);
    // Written where it is kept: room for the longest key, then cut to this one's length.
    const std::size_t at = m_keys.size();
    m_keys.resize(at + MaxListKeySize);
    const qsizetype length = writeListKey(card, m_keys.data() + at);
    m_keys.resize(at + std::size_t(length));
    m_keyAt.push_back(quint64(at) << KeyLengthBits | quint64(length));
    m_record.push_back(quint32(record));
}

QString CardListing::text(qsizetype line) const
{
    return cp1251::decode(key(line));
}

void CardListing::reorder(const LargeVector<quint32>& order, KeyRuns runs)
{
    Q_ASSERT(order.size() == m_record.size());
    const bool marked = runs == KeyRuns::Marked;
    // When marked, the top bit of each order entry is a flag and is masked off to get the line
    // index.
    const quint32 lineMask = marked ? ~SameKeyAsBefore : ~quint32(0);
    LargeVector<quint64> keyAt(order.size());
    LargeVector<quint32> record(order.size());
    // Only the per-line words are gathered into new arrays; the key bytes stay where they are.
    for (std::size_t i = 0; i < order.size(); ++i) {
        keyAt[i] = m_keyAt[order[i] & lineMask];
        record[i] = m_record[order[i] & lineMask];
    }
    m_keyAt = std::move(keyAt);
    m_record = std::move(record);
    const auto sameKeyAsBefore = [&](std::size_t line) {
        // Compared mode reads line - 1 only for a line after the first of its run, so the index is
        // never negative.
        return marked ? (order[line] & SameKeyAsBefore) != 0
                      : key(qsizetype(line)) == key(qsizetype(line - 1));
    };
    // Lines in file order within a run of equal keys do not matter: all show its last card.
    std::size_t begin = 0;
    while (begin < m_record.size()) {
        std::size_t end = begin + 1;
        quint32 last = m_record[begin];
        // For example, a run whose records are 5, 9 and 7 leaves all three lines showing 9, the
        // card stored last in the file.
        while (end < m_record.size() && sameKeyAsBefore(end)) {
            last = std::max(last, m_record[end]);
            ++end;
        }
        for (std::size_t i = begin; i < end; ++i)
            m_record[i] = last;
        begin = end;
    }
}

std::optional<ListedCard> CardListing::cardOf(CardFile& file, qsizetype line) const
{
    if (line < 0 || line >= size())
        return std::nullopt;
    const QByteArrayView lineKey = key(line);
    // A line with an empty key, or a closed file, yields no card.
    if (lineKey.isEmpty() || !file.isOpen())
        return std::nullopt;
    // With no stamp, or a file changed since listing, the record number is not trusted and the
    // card is found by scan.
    if (m_stamp && file.stamp() == *m_stamp) {
        const qint64 position = record(line);
        const CardRecord found = file.readAt(position);
        if (hasListKey(found, lineKey))
            return ListedCard{position, found};
    }
    return findListedCard(file, lineKey);
}

void listCards(CardFile& file, const std::function<bool(CardRecordView)>& wanted,
               CardListing& listing)
{
    // Taken before the scan and cleared on the listing first, so a throw in the middle leaves the
    // lines read so far without a stamp.
    const CardFileStamp before = file.stamp();
    listing.setStamp(std::nullopt);
    // Room for every card, taken from the system only as it is written to.
    listing.reserve(file.recordCount());
    file.forEachRecordView([&](qint64 index, CardRecordView record) {
        if (wanted(record))
            listing.appendCard(record, index);
        return true;
    });
    // A file changed during the scan leaves no stamp, so cardOf() finds each card by its key.
    if (file.stamp() == before)
        listing.setStamp(before);
}
