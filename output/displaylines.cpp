#include "output/displaylines.h"

#include "output/charadvances.h"
#include "store/cp1251.h"

#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace {

// The characters a plain-text box starts a new paragraph at.
bool isBlockBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator;
}

// The advances of the last few fonts asked for: a page or a print asks for the same three boxes
// card after card.
const CharAdvances& advancesOf(const QFont& font)
{
    struct Entry
    {
        QFont font;
        std::unique_ptr<CharAdvances> advances;
    };
    thread_local std::array<std::optional<Entry>, 4> entries;
    thread_local std::size_t next = 0;
    for (const std::optional<Entry>& entry : entries) {
        if (entry && (entry->font.isCopyOf(font) || entry->font == font))
            return *entry->advances;
    }
    std::optional<Entry>& entry = entries[next];
    next = (next + 1) % entries.size();
    entry.emplace(Entry{font, std::make_unique<CharAdvances>(font)});
    return *entry->advances;
}

// A block laid out by the box's own text layout: word wrap, a word longer than the box broken
// anywhere. Appends up to `count` lines in all.
void layOut(const QString& block, const DisplayBox& box, qreal width, int count, QStringList& lines)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QTextLayout layout(block, box.font);
    layout.setTextOption(option);
    layout.beginLayout();
    while (lines.size() < count) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        lines.append(block.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
}

// A line of a block: `length` characters from `start`.
struct BlockLine
{
    qsizetype start;
    qsizetype length;
};

// The same wrapping by summed advances, as the layout goes: a word runs up to a blank or a
// place where a line may break; it goes onto the line, with the blanks before it, while the line
// and the overhang of the word's last glyph fit. Appends at most `room` lines to `lines`. False,
// with `lines` as it was, when a decision lies within the sums' tolerance of the box's edge or a
// word is wider than the box: the layout decides those.
// Between letters, digits and the stops and commas after them a line breaks only after a blank.
bool isPlainWordCharacter(char16_t u)
{
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
           (u >= 0x0410 && u <= 0x044F) || u == 0x0401 || u == 0x0451 || u == u' ' || u == u',' ||
           u == u'.' || u == u':' || u == u';';
}

bool isPlainWords(QStringView block)
{
    return std::all_of(block.begin(), block.end(),
                       [](QChar c) { return isPlainWordCharacter(c.unicode()); });
}

bool wrapByAdvances(QStringView block, bool plainWords, const std::vector<qreal>& advance,
                    const CharAdvances& advances, qreal width, qsizetype room,
                    std::vector<BlockLine>& lines)
{
    const qreal tolerance = CharAdvances::tolerance(width);
    // Plain words break only after a blank; any other text is asked where its lines may break.
    thread_local std::vector<char> breakBefore;
    if (!plainWords) {
        breakBefore.assign(std::size_t(block.size()) + 1, false);
        QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, block.data(), int(block.size()));
        for (qsizetype at = breaks.toNextBoundary(); at >= 0; at = breaks.toNextBoundary())
            breakBefore[std::size_t(at)] = true;
    }
    const auto mayBreakBefore = [&](qsizetype at) {
        return !plainWords && breakBefore[std::size_t(at)];
    };

    const std::size_t before = lines.size();
    const auto giveUp = [&] {
        lines.resize(before);
        return false;
    };
    const auto found = [&] { return qsizetype(lines.size() - before); };
    qsizetype lineStart = 0;
    qreal lineWidth = 0; // the words on the line and the blanks between them
    qreal pending = 0;   // blanks after the line's last word (or at its start)
    bool lineHasWord = false;
    qsizetype at = 0;
    while (at < block.size() && found() < room) {
        if (block.at(at) == QLatin1Char(' ')) {
            pending += advance[std::size_t(at)];
            ++at;
            continue;
        }
        qsizetype wordEnd = at;
        qreal word = 0;
        do {
            word += advance[std::size_t(wordEnd)];
            ++wordEnd;
        } while (wordEnd < block.size() && block.at(wordEnd) != QLatin1Char(' ') &&
                 !mayBreakBefore(wordEnd));
        const qreal overhang = advances.overhang(block.at(wordEnd - 1));
        qreal wanted = lineWidth + pending + word + overhang;
        if (std::abs(wanted - width) <= tolerance)
            return giveUp();
        if (wanted > width) {
            if (!lineHasWord)
                return giveUp(); // broken anywhere
            // The blanks before the word stay at the end of the line.
            lines.push_back({lineStart, at - lineStart});
            lineStart = at;
            lineWidth = 0;
            pending = 0;
            wanted = word + overhang;
            if (wanted > width - tolerance)
                return giveUp();
        }
        lineWidth += pending + word;
        pending = 0;
        lineHasWord = true;
        at = wordEnd;
    }
    if (found() < room && lineStart < block.size())
        lines.push_back({lineStart, block.size() - lineStart});
    return true;
}

// Each byte's character in Windows-1251 and whether it is one of plain words, looked up without
// a call per byte.
struct Windows1251Characters
{
    std::array<char16_t, 256> character;
    std::array<bool, 256> plainWord;
};

const Windows1251Characters& windows1251Characters()
{
    static const Windows1251Characters characters = [] {
        Windows1251Characters table{};
        for (int b = 0; b < 256; ++b) {
            const char16_t c = cp1251::decodeByte(static_cast<unsigned char>(b)).unicode();
            table.character[std::size_t(b)] = c;
            table.plainWord[std::size_t(b)] = isPlainWordCharacter(c);
        }
        return table;
    }();
    return characters;
}

qreal layoutWidth(const DisplayBox& box)
{
    return box.width > 0 ? qreal(box.width) : qreal(INT_MAX);
}

// A block whose summed advances lie this far inside the box is one line.
bool fitsBySum(qreal sum, qreal width)
{
    return sum <= width - CharAdvances::tolerance(width);
}

} // namespace

QStringList displayLines(const QString& text, const DisplayBox& box, int count)
{
    QStringList lines;
    lines.reserve(count);
    const qreal width = layoutWidth(box);
    const CharAdvances& advances = advancesOf(box.font);

    qsizetype blockStart = 0;
    while (lines.size() < count && blockStart <= text.size()) {
        qsizetype blockEnd = blockStart;
        while (blockEnd < text.size() && !isBlockBreak(text.at(blockEnd)))
            ++blockEnd;
        const QString block = text.mid(blockStart, blockEnd - blockStart);
        // Most blocks are short: summing their advances is much cheaper than shaping them, and
        // shaping them much cheaper than laying them out.
        thread_local std::vector<qreal> advance;
        advance.clear();
        qreal sum = 0;
        const bool measurable = advances.advances(block, advance, sum);
        const qreal tolerance = CharAdvances::tolerance(width);
        if (block.isEmpty()) {
            lines.append(QString());
        } else if (measurable && fitsBySum(sum, width)) {
            lines.append(block);
        } else if ((!measurable || sum <= width + tolerance) &&
                   !block.contains(QLatin1Char('\t')) &&
                   advances.metrics().horizontalAdvance(block) <= width) {
            // A block no wider than the box is one line. Tabs advance to tab stops, which only
            // the layout knows.
            lines.append(block);
        } else {
            thread_local std::vector<BlockLine> wrapped;
            wrapped.clear();
            if (measurable && wrapByAdvances(block, isPlainWords(block), advance, advances, width,
                                             count - lines.size(), wrapped)) {
                for (const BlockLine& line : wrapped)
                    lines.append(block.mid(line.start, line.length));
            } else {
                layOut(block, box, width, count, lines);
            }
        }
        blockStart = blockEnd + 1;
    }
    // An empty text shows no line at all.
    if (text.isEmpty())
        lines.clear();
    while (lines.size() < count)
        lines.append(QString());
    return lines;
}

bool storedDisplayLines(QByteArrayView stored, const DisplayBox& box, int count,
                        std::vector<StoredLine>& lines)
{
    // The same steps as displayLines over the stored bytes, a block decoded at a time; whatever
    // displayLines would shape or lay out is left to it.
    lines.clear();
    const qreal width = layoutWidth(box);
    const qreal tolerance = CharAdvances::tolerance(width);
    const CharAdvances& advances = advancesOf(box.font);
    const Windows1251Characters& characters = windows1251Characters();
    thread_local std::vector<char16_t> shown;
    thread_local std::vector<qreal> advance;
    thread_local std::vector<BlockLine> wrapped;
    qsizetype blockStart = 0;
    while (qsizetype(lines.size()) < count && blockStart <= stored.size()) {
        qsizetype blockEnd = blockStart;
        while (blockEnd < stored.size() && stored[blockEnd] != '\r' && stored[blockEnd] != '\n')
            ++blockEnd;
        const qsizetype length = blockEnd - blockStart;
        shown.resize(std::size_t(length));
        bool plainWords = true;
        for (qsizetype i = 0; i < length; ++i) {
            const auto b = static_cast<unsigned char>(stored[blockStart + i]);
            shown[std::size_t(i)] = characters.character[b];
            plainWords = plainWords && characters.plainWord[b];
        }
        const QStringView block(shown.data(), length);
        advance.clear();
        qreal sum = 0;
        if (!advances.advances(block, advance, sum))
            return false;
        if (block.isEmpty() || fitsBySum(sum, width)) {
            lines.push_back({blockStart, length});
        } else {
            wrapped.clear();
            if (sum <= width + tolerance ||
                !wrapByAdvances(block, plainWords, advance, advances, width,
                                count - qsizetype(lines.size()), wrapped))
                return false;
            for (const BlockLine& line : wrapped)
                lines.push_back({blockStart + line.start, line.length});
        }
        // CR LF is one break, as the card shows it.
        blockStart = blockEnd + 1;
        if (blockEnd + 1 < stored.size() && stored[blockEnd] == '\r' &&
            stored[blockEnd + 1] == '\n')
            ++blockStart;
    }
    if (stored.isEmpty())
        lines.clear();
    lines.resize(std::size_t(count), StoredLine{0, 0});
    return true;
}
