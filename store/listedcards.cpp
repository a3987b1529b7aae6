#include "store/listedcards.h"

#include <algorithm>
#include <numeric>

namespace {

// The record number of each line's card found by one scan of the file: the last record in file
// order that carries the line's key, -1 for none. Lines are sorted by key so that each record
// costs one binary search; lines with equal keys share a slot.
std::vector<qint64> scanForRecords(CardFile& file, const CardListing& listing,
                                   const std::vector<qsizetype>& lines)
{
    std::vector<quint32> byKey(lines.size());
    std::iota(byKey.begin(), byKey.end(), 0u);
    auto keyOf = [&](quint32 i) { return listing.key(lines[i]); };
    std::sort(byKey.begin(), byKey.end(),
              [&](quint32 a, quint32 b) { return keyOf(a) < keyOf(b); });
    // One slot per distinct key: slotKeys[s] is the first of its lines in byKey.
    std::vector<quint32> slotKeys;
    std::vector<quint32> slotOfLine(lines.size());
    for (const quint32 i : byKey) {
        if (slotKeys.empty() || keyOf(slotKeys.back()) != keyOf(i))
            slotKeys.push_back(i);
        slotOfLine[i] = quint32(slotKeys.size() - 1);
    }
    std::vector<qint64> slotRecord(slotKeys.size(), -1);
    if (!slotKeys.empty()) {
        file.forEachRecordView([&](qint64 index, CardRecordView record) {
            char key[MaxListKeySize];
            const QByteArrayView recordKey(key, writeListKey(record, key));
            const auto at = std::lower_bound(
                slotKeys.begin(), slotKeys.end(), recordKey,
                [&](quint32 line, QByteArrayView wanted) { return keyOf(line) < wanted; });
            if (at != slotKeys.end() && keyOf(*at) == recordKey)
                slotRecord[std::size_t(at - slotKeys.begin())] = index;
            return true;
        });
    }
    std::vector<qint64> records(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        records[i] = slotRecord[slotOfLine[i]];
    return records;
}

} // namespace

void forEachListedCard(CardFile& file, const CardListing& listing,
                       const std::vector<qsizetype>& lines,
                       const std::function<void(const ListedCard&)>& visit, JobProgress* progress)
{
    const qint64 total = qint64(lines.size());
    reportProgress(progress, 0, total);
    if (lines.empty())
        return;
    // Record numbers from the listing hold while the file has the stamp it was listed with.
    std::vector<qint64> records;
    bool scanned = false;
    if (!listing.stamp() || file.stamp() != *listing.stamp()) {
        records = scanForRecords(file, listing, lines);
        scanned = true;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The keys lie in file order, so a later line's is far from this one's: fetched eight
        // lines ahead, while the cards between are read and written.
        if (i + 8 < lines.size())
            __builtin_prefetch(listing.key(lines[i + 8]).data());
        const QByteArrayView key = listing.key(lines[i]);
        qint64 record = scanned ? records[i] : listing.record(lines[i]);
        if (record >= 0 && !key.isEmpty()) {
            CardRecord card;
            bool read = true;
            try {
                card = file.readAt(record);
            } catch (const CardFileError&) {
                if (scanned)
                    throw;
                read = false; // the file was cut short since it was listed
            }
            if ((!read || !hasListKey(card, key)) && !scanned) {
                // Changed by another program since it was listed: the rest is found by a scan,
                // once; a card changed after that is passed over.
                const std::vector<qsizetype> rest(lines.begin() + qsizetype(i), lines.end());
                records.assign(i, -1);
                const std::vector<qint64> found = scanForRecords(file, listing, rest);
                records.insert(records.end(), found.begin(), found.end());
                scanned = true;
                record = records[i];
                if (record >= 0)
                    card = file.readAt(record);
            }
            if (record >= 0 && hasListKey(card, key))
                visit(ListedCard{record, card});
        }
        reportProgress(progress, qint64(i) + 1, total);
    }
}
