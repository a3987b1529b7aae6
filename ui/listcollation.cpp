#include "ui/listcollation.h"

#include "store/cardlisting.h"
#include "store/cp1251.h"

#include <unicode/ucol.h>

#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct CollatorCloser
{
    void operator()(UCollator* collator) const { ucol_close(collator); }
};
using Collator = std::unique_ptr<UCollator, CollatorCloser>;

// The collator QCollator makes for a Russian, case-insensitive comparison.
Collator russianCaseBlindCollator()
{
    UErrorCode status = U_ZERO_ERROR;
    Collator collator(ucol_open("ru", &status));
    if (U_FAILURE(status))
        return nullptr;
    ucol_setAttribute(collator.get(), UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    ucol_setAttribute(collator.get(), UCOL_STRENGTH, UCOL_SECONDARY, &status);
    ucol_setAttribute(collator.get(), UCOL_NUMERIC_COLLATION, UCOL_OFF, &status);
    ucol_setAttribute(collator.get(), UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
    return U_FAILURE(status) ? nullptr : std::move(collator);
}

// Each byte of the code page as the one UTF-16 unit it decodes to.
std::array<UChar, 256> codeUnits()
{
    std::array<UChar, 256> units{};
    for (int byte = 0; byte < 256; ++byte)
        units[std::size_t(byte)] = UChar(cp1251::decodeByte(static_cast<unsigned char>(byte)).unicode());
    return units;
}

struct Entry
{
    quint64 prefix; // the key's first 8 bytes, big-endian, so integers order as the bytes do
    quint32 offset; // of the collation key in the buffer; the key ends with a zero byte
    quint32 line;
};

} // namespace

void sortCardListing(CardListing& listing)
{
    static const std::array<UChar, 256> units = codeUnits();
    const Collator collator = russianCaseBlindCollator();
    const std::size_t count = std::size_t(listing.size());
    std::vector<Entry> entries;
    entries.reserve(count);
    // A collation key holds no zero byte but its last: the zero marks its end, so a key needs
    // no length of its own.
    std::vector<uint8_t> keys;
    keys.reserve(count * 64 + 256); // address space only; pages are taken as keys are written
    UChar text[256];
    for (std::size_t line = 0; line < count; ++line) {
        const QByteArrayView key = listing.key(qsizetype(line));
        for (qsizetype i = 0; i < key.size(); ++i)
            text[i] = units[static_cast<unsigned char>(key[i])];
        const int32_t textLength = int32_t(key.size());
        const std::size_t at = keys.size();
        keys.resize(at + 64);
        int32_t needed = collator ? ucol_getSortKey(collator.get(), text, textLength,
                                                    keys.data() + at, 64)
                                  : 1;
        if (needed > 64) {
            keys.resize(at + std::size_t(needed));
            needed = ucol_getSortKey(collator.get(), text, textLength, keys.data() + at, needed);
        }
        const std::size_t length = needed > 0 ? std::size_t(needed) : 1; // with its zero
        keys.resize(at + length);
        keys[at + length - 1] = 0;
        uint8_t head[8] = {};
        std::memcpy(head, keys.data() + at, std::min<std::size_t>(length, 8));
        entries.push_back({qFromBigEndian<quint64>(head), quint32(at), quint32(line)});
    }
    const auto* base = reinterpret_cast<const char*>(keys.data());
    std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;
        // Equal prefixes: both keys ended within them (a zero in the last byte or before it),
        // or both go on past them.
        if ((a.prefix & 0xff) != 0) {
            const int byKey = std::strcmp(base + a.offset + 8, base + b.offset + 8);
            if (byKey != 0)
                return byKey < 0;
        }
        // Equal in collation: by code point, as the decoded lines compare.
        const QByteArrayView x = listing.key(a.line);
        const QByteArrayView y = listing.key(b.line);
        const qsizetype common = std::min(x.size(), y.size());
        for (qsizetype i = 0; i < common; ++i) {
            const UChar u = units[static_cast<unsigned char>(x[i])];
            const UChar v = units[static_cast<unsigned char>(y[i])];
            if (u != v)
                return u < v;
        }
        return x.size() < y.size();
    });
    std::vector<quint32> order;
    order.reserve(count);
    for (const Entry& entry : entries)
        order.push_back(entry.line);
    std::vector<Entry>().swap(entries);
    std::vector<uint8_t>().swap(keys);
    listing.reorder(order);
}
