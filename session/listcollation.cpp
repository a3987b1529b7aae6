#include "session/listcollation.h"

#include "store/cardlisting.h"
#include "store/cp1251.h"
#include "store/largebuffer.h"

#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>

#include <QtEndian>

#include <algorithm>
#include <array>
#include <atomic>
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

struct Entry
{
    quint64 prefix; // the first 8 bytes of the key (primary places or sort key), big-endian
    quint32 line;
    quint32 more; // the sort key's offset, or the primary places 9 to 12
};

// Lines with a character of a secondary weight of its own carry this bit in their number.
constexpr quint32 MarkedLine = quint32(1) << 31;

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

// Orders entries by prefix, then by `more`, a byte at a time from the last (a stable radix sort):
// a few passes over compact entries in place of a comparison for every pair. A byte that is the
// same in every entry costs no pass.
void sortByPrefix(LargeVector<Entry>& entries)
{
    constexpr int Bytes = 12;
    auto byteOf = [](const Entry& entry, int index) -> unsigned {
        return index < 8 ? unsigned(entry.prefix >> (8 * (7 - index))) & 0xff
                         : unsigned(entry.more >> (8 * (11 - index))) & 0xff;
    };
    std::array<std::array<std::size_t, 256>, Bytes> counts{};
    for (const Entry& entry : entries) {
        for (int index = 0; index < Bytes; ++index)
            ++counts[std::size_t(index)][byteOf(entry, index)];
    }
    LargeVector<Entry> sorted(entries.size());
    for (int index = Bytes - 1; index >= 0; --index) {
        std::array<std::size_t, 256>& count = counts[std::size_t(index)];
        if (std::find(count.begin(), count.end(), entries.size()) != count.end())
            continue;
        std::size_t start = 0;
        for (std::size_t& bucket : count) {
            const std::size_t size = bucket;
            bucket = start;
            start += size;
        }
        for (const Entry& entry : entries)
            sorted[count[byteOf(entry, index)]++] = entry;
        entries.swap(sorted);
    }
}

// The order by primary places; false, with `order` untouched, when a line has a byte that is not
// one primary weight.
bool sortByPrimaryPlaces(const CardListing& listing, const UCollator* collator,
                         const ByteWeights& weights, const SortThreads& threads,
                         LargeVector<quint32>& order)
{
    const std::size_t count = std::size_t(listing.size());
    if (count >= MarkedLine)
        return false;
    LargeVector<Entry> entries(count);
    std::atomic<bool> simple = true;
    inTwo(count, 0, threads, [&](std::size_t begin, std::size_t end) {
        for (std::size_t line = begin; line < end; ++line) {
            const QByteArrayView key = listing.key(qsizetype(line));
            uint8_t head[12] = {};
            bool marked = false;
            for (qsizetype i = 0; i < key.size(); ++i) {
                const auto byte = static_cast<unsigned char>(key[i]);
                if (weights.rank[byte] == 0) {
                    simple = false;
                    return;
                }
                if (i < 12)
                    head[i] = weights.rank[byte];
                marked = marked || weights.marked[byte];
            }
            entries[line] = {qFromBigEndian<quint64>(head),
                             quint32(line) | (marked ? MarkedLine : 0),
                             qFromBigEndian<quint32>(head + 8)};
        }
    });
    if (!simple)
        return false;
    const auto after = [&](const Entry& a, const Entry& b) {
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;
        if (a.more != b.more)
            return a.more < b.more;
        const QByteArrayView x = listing.key(a.line & ~MarkedLine);
        const QByteArrayView y = listing.key(b.line & ~MarkedLine);
        if (x == y)
            return false;
        const qsizetype common = std::min(x.size(), y.size());
        for (qsizetype i = 12; i < common; ++i) {
            const uint8_t u = weights.rank[static_cast<unsigned char>(x[i])];
            const uint8_t v = weights.rank[static_cast<unsigned char>(y[i])];
            if (u != v)
                return u < v;
        }
        if (x.size() != y.size())
            return x.size() < y.size();
        // The same primary weights: only a secondary weight of its own can tell them apart.
        if ((a.line | b.line) & MarkedLine) {
            const int bySecondary = collatorOrder(collator, weights, x, y);
            if (bySecondary != UCOL_EQUAL)
                return bySecondary == UCOL_LESS;
        }
        return byCodePoint(weights, x, y);
    };
    // By the first 12 places in a few passes; only lines alike in all of them are compared.
    sortByPrefix(entries);
    const auto alike = [&](std::size_t a, std::size_t b) {
        return entries[a].prefix == entries[b].prefix && entries[a].more == entries[b].more;
    };
    // Split where a run of alike lines ends, so each half sorts whole runs.
    std::size_t middle = count / 2;
    while (middle > 0 && middle < count && alike(middle - 1, middle))
        ++middle;
    inTwo(count, middle, threads, [&](std::size_t from, std::size_t to) {
        for (std::size_t begin = from; begin < to;) {
            std::size_t end = begin + 1;
            while (end < to && alike(begin, end))
                ++end;
            if (end - begin > 1)
                std::sort(entries.begin() + std::ptrdiff_t(begin),
                          entries.begin() + std::ptrdiff_t(end), after);
            begin = end;
        }
    });
    order.reserve(count);
    for (const Entry& entry : entries)
        order.push_back(entry.line & ~MarkedLine);
    return true;
}

// The order by the collator's sort keys, made once a line into one buffer.
void sortBySortKeys(const CardListing& listing, const UCollator* collator,
                    const ByteWeights& weights, LargeVector<quint32>& order)
{
    const std::size_t count = std::size_t(listing.size());
    LargeVector<Entry> entries;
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
    std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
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
    for (const Entry& entry : entries)
        order.push_back(entry.line);
}

} // namespace

std::jthread startSortThread(std::function<void()> work)
{
    return std::jthread(std::move(work));
}

void sortCardListing(CardListing& listing, const SortThreads& threads)
{
    // Opened and weighed once: the same collator serves every listing of the program's life.
    // Both threads of a sort compare with it at once. That is safe because neither changes it:
    // ICU allows concurrent use of one collator through its const functions (ucol_strcoll,
    // ucol_getSortKey), and its attributes are set here, before any thread sees it.
    static const Collator opened = russianCaseBlindCollator();
    static const ByteWeights weights = weighBytes(opened.get());
    const UCollator* collator = opened.get();
    LargeVector<quint32> order;
    if (!weights.usable || !sortByPrimaryPlaces(listing, collator, weights, threads, order))
        sortBySortKeys(listing, collator, weights, order);
    listing.reorder(order);
}
