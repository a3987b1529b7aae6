#include "session/listcollation.h"

#include "store/cardlisting.h"
#include "store/cp1251.h"
#include "store/largebuffer.h"

#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>

#include <QSysInfo>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

// Two ways to the same order. Most lines are made only of characters that weigh one primary
// weight each (letters, digits, blanks, most signs): for those the collator's order is the
// order of their primary weights, taken one character at a time from a table of the 256 bytes
// built once from the collator itself, with the collator asked only when two lines weigh the same
// and one holds a character of a secondary weight of its own (Ё). A listing with any other line
// (a character that weighs nothing, or several weights, like "№") is sorted by the collator's
// sort keys, made once a line.

namespace {

struct CollatorCloser
{
    void operator()(UCollator* collator) const { ucol_close(collator); }
};
using Collator = std::unique_ptr<UCollator, CollatorCloser>;

// The collator QCollator makes for a Russian, case-insensitive comparison; with `strength`
// UCOL_PRIMARY it tells only the base letters apart.
Collator russianCaseBlindCollator(UColAttributeValue strength = UCOL_SECONDARY)
{
    UErrorCode status = U_ZERO_ERROR;
    Collator collator(ucol_open("ru", &status));
    if (U_FAILURE(status))
        return nullptr;
    ucol_setAttribute(collator.get(), UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    ucol_setAttribute(collator.get(), UCOL_STRENGTH, strength, &status);
    ucol_setAttribute(collator.get(), UCOL_NUMERIC_COLLATION, UCOL_OFF, &status);
    ucol_setAttribute(collator.get(), UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
    return U_FAILURE(status) ? nullptr : std::move(collator);
}

// What the collator makes of each byte of the code page on its own.
struct ByteWeights
{
    std::array<UChar, 256> unit{};   // the one UTF-16 unit the byte decodes to
    std::array<uint8_t, 256> rank{}; // its primary weight's place, from 2 on; 0: not one weight
    std::array<bool, 256> marked{};  // besides, a secondary weight other than the common one
    // Both of the above as bits, so a line's bytes are told by one lookup each.
    enum Kind : uint8_t
    {
        NoWeight = 1, // not one primary weight
        Marked = 2,
    };
    std::array<uint8_t, 256> kind{};
    bool usable = false;
};

ByteWeights weighBytes(const UCollator* collator)
{
    ByteWeights weights;
    for (int byte = 0; byte < 256; ++byte)
        weights.unit[std::size_t(byte)] =
            UChar(cp1251::decodeByte(static_cast<unsigned char>(byte)).unicode());
    const Collator primaryOnly = russianCaseBlindCollator(UCOL_PRIMARY);
    if (!collator || !primaryOnly)
        return weights;

    // The collation elements of each character alone: simple when exactly one of them carries a
    // primary weight (the others, if any, carry only a secondary one).
    auto elementsOf = [&](UChar unit) {
        std::vector<int32_t> elements;
        UErrorCode status = U_ZERO_ERROR;
        UCollationElements* iterator = ucol_openElements(collator, &unit, 1, &status);
        if (U_FAILURE(status))
            return elements;
        for (int32_t element; (element = ucol_next(iterator, &status)) != UCOL_NULLORDER &&
                              U_SUCCESS(status) && elements.size() < 8;)
            elements.push_back(element);
        ucol_closeElements(iterator);
        return elements;
    };
    const std::vector<int32_t> plainLetter = elementsOf(u'a');
    if (plainLetter.size() != 1)
        return weights;
    const int32_t commonSecondary = ucol_secondaryOrder(plainLetter.front());

    std::vector<int> simple;
    for (int byte = 0; byte < 256; ++byte) {
        const std::vector<int32_t> elements = elementsOf(weights.unit[std::size_t(byte)]);
        const auto primaries = std::count_if(elements.begin(), elements.end(),
                                             [](int32_t e) { return ucol_primaryOrder(e) != 0; });
        if (elements.empty() || primaries != 1 || ucol_primaryOrder(elements.front()) == 0)
            continue;
        simple.push_back(byte);
        weights.marked[std::size_t(byte)] =
            elements.size() > 1 || ucol_secondaryOrder(elements.front()) != commonSecondary;
    }
    // Places by the collator's own comparison, so its reordering of scripts counts.
    auto compare = [&](int a, int b) {
        return ucol_strcoll(primaryOnly.get(), &weights.unit[std::size_t(a)], 1,
                            &weights.unit[std::size_t(b)], 1);
    };
    std::stable_sort(simple.begin(), simple.end(),
                     [&](int a, int b) { return compare(a, b) == UCOL_LESS; });
    int rank = 2;
    for (std::size_t i = 0; i < simple.size(); ++i) {
        if (i > 0 && compare(simple[i - 1], simple[i]) != UCOL_EQUAL)
            ++rank;
        if (rank > 255)
            return weights;
        weights.rank[std::size_t(simple[i])] = uint8_t(rank);
    }
    for (std::size_t byte = 0; byte < 256; ++byte)
        weights.kind[byte] = uint8_t((weights.rank[byte] == 0 ? ByteWeights::NoWeight : 0) |
                                     (weights.marked[byte] ? ByteWeights::Marked : 0));
    weights.usable = true;
    return weights;
}

// Code points in order, as the decoded lines compare: what orders lines the collator finds equal.
bool byCodePoint(const ByteWeights& weights, QByteArrayView x, QByteArrayView y)
{
    const qsizetype common = std::min(x.size(), y.size());
    for (qsizetype i = 0; i < common; ++i) {
        const UChar u = weights.unit[static_cast<unsigned char>(x[i])];
        const UChar v = weights.unit[static_cast<unsigned char>(y[i])];
        if (u != v)
            return u < v;
    }
    return x.size() < y.size();
}

int collatorOrder(const UCollator* collator, const ByteWeights& weights, QByteArrayView x,
                  QByteArrayView y)
{
    UChar a[256];
    UChar b[256];
    for (qsizetype i = 0; i < x.size(); ++i)
        a[i] = weights.unit[static_cast<unsigned char>(x[i])];
    for (qsizetype i = 0; i < y.size(); ++i)
        b[i] = weights.unit[static_cast<unsigned char>(y[i])];
    return ucol_strcoll(collator, a, int32_t(x.size()), b, int32_t(y.size()));
}

// Lines with a character of a secondary weight of its own carry this bit in their number.
constexpr quint32 MarkedLine = quint32(1) << 31;
// Once sorted by its head, an entry whose head is also another's carries this one.
constexpr quint32 TiedLine = quint32(1) << 30;
constexpr quint32 LineMask = ~(MarkedLine | TiedLine);

// Runs `work` over [0, count) in two halves at once, split at `middle` (0: the middle), when the
// lines are many enough to repay a second thread and one can be had; otherwise over the whole
// at once. The second thread is joined before this returns, also when `work` throws here.
template <class Work>
void inTwo(std::size_t count, std::size_t middle, const SortThreads& threads, const Work& work)
{
    if (count < threads.worthASecondThread || threads.processors < 2) {
        work(std::size_t(0), count);
        return;
    }
    if (middle == 0)
        middle = count / 2;
    std::jthread second;
    try {
        second = threads.startThread([&] { work(middle, count); });
    } catch (const std::system_error&) {
        work(std::size_t(0), count); // no second thread to be had: all of it here
        return;
    }
    work(std::size_t(0), middle);
}

// How many primary places of a line its sort entry holds: enough that lines alike in all of
// them are few (a surname, the blank and most of the first given name).
constexpr int HeadPlaces = 20;

// Places 0–7, 8–15 and 16–19 as big-endian words: the first place in the highest byte, 0 past the
// line's end, so the words compare as the places do.
struct PlacesEntry
{
    quint64 first;
    quint64 second;
    quint32 third;
    quint32 line; // with MarkedLine, and TiedLine once sorted by its head
};
static_assert(sizeof(PlacesEntry) == HeadPlaces + sizeof(quint32), "entries are packed");

bool headBefore(const PlacesEntry& a, const PlacesEntry& b)
{
    if (a.first != b.first)
        return a.first < b.first;
    if (a.second != b.second)
        return a.second < b.second;
    return a.third < b.third;
}

bool sameHead(const PlacesEntry& a, const PlacesEntry& b)
{
    return a.first == b.first && a.second == b.second && a.third == b.third;
}

// Reads place `index` of an entry's head as the byte of its word where it lies in memory, so a
// pass over many entries makes one load of each and no choice of word.
class PlaceReader
{
public:
    explicit PlaceReader(int index) : m_offset(offsetOf(index)) {}
    std::size_t operator()(const PlacesEntry& entry) const
    {
        return reinterpret_cast<const unsigned char*>(&entry)[m_offset];
    }

private:
    static std::size_t offsetOf(int index)
    {
        // The word, and the place's byte within it counted from the word's highest.
        const std::size_t word = index < 8    ? offsetof(PlacesEntry, first)
                                 : index < 16 ? offsetof(PlacesEntry, second)
                                              : offsetof(PlacesEntry, third);
        const std::size_t size = index < 16 ? sizeof(quint64) : sizeof(quint32);
        const std::size_t fromHighest = std::size_t(index < 16 ? index % 8 : index - 16);
        return word + (QSysInfo::ByteOrder == QSysInfo::LittleEndian ? size - 1 - fromHighest
                                                                     : fromHighest);
    }

    std::size_t m_offset;
};

// Entries for every line, not initialised, in a large buffer's memory.
class PlacesEntries
{
public:
    explicit PlacesEntries(std::size_t count)
        : m_count(count), m_data(static_cast<PlacesEntry*>(largebuffer::allocate(
                              std::max<std::size_t>(count, 1) * sizeof(PlacesEntry))))
    {
    }
    PlacesEntries(const PlacesEntries&) = delete;
    PlacesEntries& operator=(const PlacesEntries&) = delete;
    ~PlacesEntries()
    {
        largebuffer::release(m_data, std::max<std::size_t>(m_count, 1) * sizeof(PlacesEntry));
    }
    PlacesEntry* data() { return m_data; }
    PlacesEntry& operator[](std::size_t index) { return m_data[index]; }
    PlacesEntry* begin() { return m_data; }
    PlacesEntry* end() { return m_data + m_count; }

private:
    std::size_t m_count;
    PlacesEntry* m_data;
};

// A bucket this small is sorted by comparison; a larger one is split by its next place.
constexpr std::size_t SmallBucket = 32;

// The buckets one radix pass leaves, those not empty in the order of their places: bucket k
// holds the entries [bounds[k], bounds[k + 1]), all of place `place[k]` at index `depth`.
struct Buckets
{
    bool moved = false; // false: the heads are alike to their end, and the entries stayed
    int depth = HeadPlaces;
    int count = 0;
    std::array<uint8_t, 256> place;
    std::array<std::size_t, 257> bounds;
};

// Moves `count` entries, alike in their places before `depth`, to `spare` (as many entries) in
// the order of their next place that is not the same in all of them.
Buckets distribute(const PlacesEntry* entries, PlacesEntry* spare, std::size_t count, int depth)
{
    Buckets buckets;
    for (; depth < HeadPlaces; ++depth) {
        const PlaceReader place(depth);
        std::array<quint32, 256> counts{};
        for (std::size_t i = 0; i < count; ++i)
            ++counts[place(entries[i])];
        if (counts[place(entries[0])] == count)
            continue; // one place for all: nothing to split here
        std::array<std::size_t, 256> next;
        std::size_t start = 0;
        for (std::size_t value = 0; value < 256; ++value) {
            next[value] = start;
            if (counts[value] == 0)
                continue;
            buckets.place[std::size_t(buckets.count)] = uint8_t(value);
            buckets.bounds[std::size_t(buckets.count)] = start;
            ++buckets.count;
            start += counts[value];
        }
        buckets.bounds[std::size_t(buckets.count)] = count;
        buckets.depth = depth;
        buckets.moved = true;
        for (std::size_t i = 0; i < count; ++i)
            spare[next[place(entries[i])]++] = entries[i];
        return buckets;
    }
    return buckets;
}

// Orders lines whose heads are alike by the rest of their keys, reading each key once: lines alike
// in every place held lie anywhere in the listing's keys, and a comparison that read them anew
// would miss the caches every time.
class TieOrder
{
public:
    TieOrder(const CardListing& listing, const UCollator* collator, const ByteWeights& weights)
        : m_listing(listing), m_collator(collator), m_weights(weights)
    {
    }

    // Puts the lines of `count` entries of one head in order as `order` (as many lines), each
    // with SameKeyAsBefore when its key is the one of the line before it.
    void resolve(const PlacesEntry* run, std::size_t count, quint32* order) const
    {
        std::array<TiedKey, SmallBucket> nearby;
        std::vector<TiedKey> many;
        TiedKey* tied = nearby.data();
        if (count > nearby.size()) {
            many.resize(count);
            tied = many.data();
        }
        for (std::size_t i = 0; i < count; ++i)
            tied[i] = {m_listing.key(run[i].line & LineMask), run[i].line};
        std::sort(tied, tied + count,
                  [this](const TiedKey& a, const TiedKey& b) { return before(a, b); });
        for (std::size_t i = 0; i < count; ++i) {
            const bool sameKey = i > 0 && tied[i].key == tied[i - 1].key;
            order[i] = (tied[i].line & LineMask) | (sameKey ? CardListing::SameKeyAsBefore : 0);
        }
    }

    const CardListing& listing() const { return m_listing; }

private:
    struct TiedKey
    {
        QByteArrayView key;
        quint32 line; // with its flags
    };

    // Lines alike in every place held: both ended at the same place, or both go on.
    bool before(const TiedKey& a, const TiedKey& b) const
    {
        const QByteArrayView x = a.key;
        const QByteArrayView y = b.key;
        if (x == y)
            return false; // lines of one key, often many in a large file
        const qsizetype common = std::min(x.size(), y.size());
        for (qsizetype i = HeadPlaces; i < common; ++i) {
            const uint8_t u = m_weights.rank[static_cast<unsigned char>(x[i])];
            const uint8_t v = m_weights.rank[static_cast<unsigned char>(y[i])];
            if (u != v)
                return u < v;
        }
        if (x.size() != y.size())
            return x.size() < y.size();
        // The same primary weights: only a secondary weight of its own can tell them apart.
        if ((a.line | b.line) & MarkedLine) {
            const int bySecondary = collatorOrder(m_collator, m_weights, x, y);
            if (bySecondary != UCOL_EQUAL)
                return bySecondary == UCOL_LESS;
        }
        return byCodePoint(m_weights, x, y);
    }

    const CardListing& m_listing;
    const UCollator* m_collator;
    const ByteWeights& m_weights;
};

// Sorts entries by their heads, leaving them in `target`: where they lie, or as many entries
// elsewhere. Lines alike in every place held are put in order afterwards (`putInOrder`).
void sortInto(PlacesEntry* entries, PlacesEntry* target, std::size_t count)
{
    if (target != entries)
        std::copy_n(entries, count, target);
    std::sort(target, target + count, headBefore);
    for (std::size_t i = 1; i < count; ++i) {
        if (sameHead(target[i - 1], target[i])) {
            target[i - 1].line |= TiedLine;
            target[i].line |= TiedLine;
        }
    }
}

// Writes the lines of `count` entries sorted by their heads to `order`, each run of equal heads
// put in order by `ties`. Such lines are read a few dozen entries ahead, so the keys they need are
// on their way from memory when their turn comes.
void putInOrder(const PlacesEntry* entries, std::size_t count, const TieOrder& ties, quint32* order)
{
    constexpr std::size_t Ahead = 16;
    std::size_t placeFetched = 0; // entries before it had their key's place fetched, if tied
    std::size_t keyFetched = 0;   // and their key's bytes
    for (std::size_t begin = 0; begin < count;) {
        for (; placeFetched < std::min(count, begin + 2 * Ahead); ++placeFetched)
            if (entries[placeFetched].line & TiedLine)
                ties.listing().prefetchKeyPlace(entries[placeFetched].line & LineMask);
        for (; keyFetched < std::min(count, begin + Ahead); ++keyFetched)
            if (entries[keyFetched].line & TiedLine)
                ties.listing().prefetchKey(entries[keyFetched].line & LineMask);
        if (!(entries[begin].line & TiedLine)) {
            order[begin] = entries[begin].line & LineMask;
            ++begin;
            continue;
        }
        std::size_t end = begin + 1;
        while (end < count && sameHead(entries[begin], entries[end]))
            ++end;
        ties.resolve(entries + begin, end - begin, order + begin);
        begin = end;
    }
}

void sortByPlaces(PlacesEntry* entries, PlacesEntry* other, std::size_t count, int depth,
                  bool endInOther);

// Sorts the buckets from `first` to before `last`, which lie in `entries`, each on its own; they
// end there, or in `other` (as many entries, free) when `endInOther`.
void sortBuckets(const Buckets& buckets, int first, int last, PlacesEntry* entries,
                 PlacesEntry* other, bool endInOther)
{
    for (int k = first; k < last; ++k) {
        const std::size_t begin = buckets.bounds[std::size_t(k)];
        const std::size_t size = buckets.bounds[std::size_t(k) + 1] - begin;
        // Place 0: lines that ended there, alike in every place.
        if (buckets.place[std::size_t(k)] == 0)
            sortInto(entries + begin, (endInOther ? other : entries) + begin, size);
        else
            sortByPlaces(entries + begin, other + begin, size, buckets.depth + 1, endInOther);
    }
}

// Orders entries alike in their places before `depth` by their heads, which lie in `entries`, and
// leaves them there, or in `other` (as many entries, free) when `endInOther`: by a radix pass a
// place at a time while a bucket is large, each pass moving the entries to the other side, and by
// comparison once it is small, ended or alike in every place held.
void sortByPlaces(PlacesEntry* entries, PlacesEntry* other, std::size_t count, int depth,
                  bool endInOther)
{
    PlacesEntry* target = endInOther ? other : entries;
    if (count <= SmallBucket || depth == HeadPlaces) {
        sortInto(entries, target, count);
        return;
    }
    const Buckets buckets = distribute(entries, other, count, depth);
    if (!buckets.moved) {
        sortInto(entries, target, count);
        return;
    }
    sortBuckets(buckets, 0, buckets.count, other, entries, !endInOther);
}

// The order by primary places; false, with `order` untouched, when a line has a byte that is not
// one primary weight.
bool sortByPrimaryPlaces(const CardListing& listing, const UCollator* collator,
                         const ByteWeights& weights, const SortThreads& threads,
                         LargeVector<quint32>& order)
{
    const std::size_t count = std::size_t(listing.size());
    if (count > LineMask)
        return false;
    PlacesEntries entries(count);
    std::atomic<bool> simple = true;
    inTwo(count, 0, threads, [&](std::size_t begin, std::size_t end) {
        for (std::size_t line = begin; line < end; ++line) {
            const QByteArrayView key = listing.key(qsizetype(line));
            const auto* bytes = reinterpret_cast<const unsigned char*>(key.data());
            const std::size_t size = std::size_t(key.size());
            const std::size_t inHead = std::min<std::size_t>(size, HeadPlaces);
            uint8_t head[HeadPlaces] = {};
            uint8_t kinds = 0;
            for (std::size_t i = 0; i < inHead; ++i) {
                head[i] = weights.rank[bytes[i]];
                kinds |= weights.kind[bytes[i]];
            }
            for (std::size_t i = inHead; i < size; ++i)
                kinds |= weights.kind[bytes[i]];
            if (kinds & ByteWeights::NoWeight) {
                simple = false;
                return;
            }
            entries[line] = {qFromBigEndian<quint64>(head), qFromBigEndian<quint64>(head + 8),
                             qFromBigEndian<quint32>(head + 16),
                             quint32(line) | ((kinds & ByteWeights::Marked) ? MarkedLine : 0)};
        }
    });
    if (!simple)
        return false;
    const TieOrder ties(listing, collator, weights);
    PlacesEntries spare(count);
    order.resize(count);
    if (count < threads.worthASecondThread || threads.processors < 2) {
        sortByPlaces(entries.data(), spare.data(), count, 0, false);
        putInOrder(entries.data(), count, ties, order.data());
    } else {
        // The first pass here, into `spare`; then the buckets in two halves, split where a
        // bucket ends, each sorted back into `entries`.
        const Buckets buckets = distribute(entries.data(), spare.data(), count, 0);
        if (!buckets.moved) {
            sortInto(entries.data(), entries.data(), count);
            putInOrder(entries.data(), count, ties, order.data());
        } else {
            // Split at the bound between buckets nearest the middle; a bucket is sorted by the
            // half its first entry lies in.
            std::size_t middle = count / 2;
            std::size_t nearest = count;
            for (int k = 1; k < buckets.count; ++k) {
                const std::size_t bound = buckets.bounds[std::size_t(k)];
                const std::size_t distance =
                    bound > count / 2 ? bound - count / 2 : count / 2 - bound;
                if (distance < nearest) {
                    nearest = distance;
                    middle = bound;
                }
            }
            inTwo(count, middle, threads, [&](std::size_t from, std::size_t to) {
                int first = 0;
                while (first < buckets.count && buckets.bounds[std::size_t(first)] < from)
                    ++first;
                int last = first;
                while (last < buckets.count && buckets.bounds[std::size_t(last)] < to)
                    ++last;
                sortBuckets(buckets, first, last, spare.data(), entries.data(), true);
                putInOrder(entries.data() + from, to - from, ties, order.data() + from);
            });
        }
    }
    return true;
}

struct KeyEntry
{
    quint64 prefix; // the sort key's first 8 bytes, big-endian
    quint32 line;
    quint32 more; // the sort key's offset
};

// The order by the collator's sort keys, made once a line into one buffer.
void sortBySortKeys(const CardListing& listing, const UCollator* collator,
                    const ByteWeights& weights, LargeVector<quint32>& order)
{
    const std::size_t count = std::size_t(listing.size());
    LargeVector<KeyEntry> entries;
    entries.reserve(count);
    // A sort key holds no zero byte but its last: the zero marks its end, so a key needs no
    // length of its own.
    LargeVector<uint8_t> keys;
    keys.reserve(count * 64 + 256); // address space only; pages are taken as keys are written
    UChar text[256];
    for (std::size_t line = 0; line < count; ++line) {
        const QByteArrayView key = listing.key(qsizetype(line));
        for (qsizetype i = 0; i < key.size(); ++i)
            text[i] = weights.unit[static_cast<unsigned char>(key[i])];
        const int32_t textLength = int32_t(key.size());
        const std::size_t at = keys.size();
        keys.resize(at + 64);
        int32_t needed =
            collator ? ucol_getSortKey(collator, text, textLength, keys.data() + at, 64) : 1;
        if (needed > 64) {
            keys.resize(at + std::size_t(needed));
            needed = ucol_getSortKey(collator, text, textLength, keys.data() + at, needed);
        }
        const std::size_t length = needed > 0 ? std::size_t(needed) : 1; // with its zero
        keys.resize(at + length);
        keys[at + length - 1] = 0;
        uint8_t head[8] = {};
        std::memcpy(head, keys.data() + at, std::min<std::size_t>(length, 8));
        entries.push_back({qFromBigEndian<quint64>(head), quint32(line), quint32(at)});
    }
    const auto* base = reinterpret_cast<const char*>(keys.data());
    std::sort(entries.begin(), entries.end(), [&](const KeyEntry& a, const KeyEntry& b) {
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;
        // Equal prefixes: both keys ended within them (a zero in the last byte or before it),
        // or both go on past them.
        if ((a.prefix & 0xff) != 0) {
            const int byKey = std::strcmp(base + a.more + 8, base + b.more + 8);
            if (byKey != 0)
                return byKey < 0;
        }
        return byCodePoint(weights, listing.key(a.line), listing.key(b.line));
    });
    order.reserve(count);
    for (const KeyEntry& entry : entries)
        order.push_back(entry.line);
}

} // namespace

std::jthread startSortThread(std::function<void()> work)
{
    return std::jthread(std::move(work));
}

void sortCardListing(CardListing& listing, const SortThreads& threads)
{
    // A line alone is in order; the collator is opened only for a listing that needs it.
    if (listing.size() < 2)
        return;
    // Opened and weighed once: the same collator serves every listing of the program's life.
    // Both threads of a sort compare with it at once. That is safe because neither changes it:
    // ICU allows concurrent use of one collator through its const functions (ucol_strcoll,
    // ucol_getSortKey), and its attributes are set here, before any thread sees it.
    static const Collator opened = russianCaseBlindCollator();
    static const ByteWeights weights = weighBytes(opened.get());
    const UCollator* collator = opened.get();
    LargeVector<quint32> order;
    if (weights.usable && sortByPrimaryPlaces(listing, collator, weights, threads, order)) {
        listing.reorder(order, CardListing::KeyRuns::Marked);
        return;
    }
    sortBySortKeys(listing, collator, weights, order);
    listing.reorder(order);
}
