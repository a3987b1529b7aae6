#include "ui/listcollation.h"

#include <unicode/ucol.h>

#include <QtEndian>

#include <algorithm>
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

struct Entry
{
    quint64 prefix; // the key's first 8 bytes, big-endian, so integers order as the bytes do
    quint32 offset; // of the key in the buffer
    quint32 length; // of the key, without its final zero
    qsizetype line;
};

} // namespace

void sortCardListLines(QStringList& lines)
{
    const Collator collator = russianCaseBlindCollator();
    std::vector<Entry> entries;
    entries.reserve(std::size_t(lines.size()));
    std::vector<uint8_t> keys;
    keys.reserve(std::size_t(lines.size()) * 48);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        const auto* text = reinterpret_cast<const UChar*>(line.utf16());
        const int32_t textLength = int32_t(line.size());
        const std::size_t at = keys.size();
        keys.resize(at + 64);
        int32_t needed =
            collator ? ucol_getSortKey(collator.get(), text, textLength, keys.data() + at, 64) : 1;
        if (needed > 64) {
            keys.resize(at + std::size_t(needed));
            needed = ucol_getSortKey(collator.get(), text, textLength, keys.data() + at, needed);
        }
        const std::size_t length = needed > 0 ? std::size_t(needed - 1) : 0; // drop the zero
        keys.resize(at + length);
        uint8_t head[8] = {};
        std::memcpy(head, keys.data() + at, std::min<std::size_t>(length, 8));
        entries.push_back({qFromBigEndian<quint64>(head), quint32(at), quint32(length), i});
    }
    const uint8_t* base = keys.data();
    std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;
        if (a.length > 8 || b.length > 8) {
            const std::size_t common = std::min(a.length, b.length);
            if (common > 8) {
                const int byKey = std::memcmp(base + a.offset + 8, base + b.offset + 8, common - 8);
                if (byKey != 0)
                    return byKey < 0;
            }
            if (a.length != b.length)
                return a.length < b.length;
        }
        return lines.at(a.line) < lines.at(b.line);
    });
    QStringList sorted;
    sorted.reserve(lines.size());
    for (const Entry& entry : entries)
        sorted.append(std::move(lines[entry.line]));
    lines = std::move(sorted);
}
