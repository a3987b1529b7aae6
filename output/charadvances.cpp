#include "output/charadvances.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

constexpr float Unknown = std::numeric_limits<float>::quiet_NaN();

// The characters the table holds: printable ASCII, Latin-1, Cyrillic and the punctuation of
// Russian texts.
constexpr std::array<char16_t, 12> Punctuation = {0x2013, 0x2014, 0x2018, 0x2019, 0x201A, 0x201C,
                                                  0x201D, 0x201E, 0x2022, 0x2026, 0x2116, 0x20BD};
constexpr int AsciiSlots = 0x7F - 0x20;
constexpr int LatinSlots = 0x100 - 0xA0;
constexpr int CyrillicSlots = 0x460 - 0x400;
constexpr int SlotCount = AsciiSlots + LatinSlots + CyrillicSlots + int(Punctuation.size());

int punctuationSlot(char16_t c)
{
    const auto at = std::find(Punctuation.begin(), Punctuation.end(), c);
    return at == Punctuation.end()
               ? -1
               : AsciiSlots + LatinSlots + CyrillicSlots + int(at - Punctuation.begin());
}

} // namespace

CharAdvances::CharAdvances(const QFont& font, const QPaintDevice* device)
    : m_metrics(font, device), m_plain(font.capitalization() == QFont::MixedCase &&
                                       font.letterSpacing() == 0 && font.wordSpacing() == 0),
      m_advance(SlotCount, Unknown), m_overhang(SlotCount, Unknown), m_script(SlotCount),
      m_kerning(std::size_t(SlotCount) * SlotCount, Unknown)
{
    for (char16_t c = 0; c < 0x2200; ++c) {
        if (const int slot = slotOf(c); slot >= 0) {
            const QChar::Script script = QChar(c).script();
            m_script[std::size_t(slot)] =
                script == QChar::Script_Inherited ? QChar::Script_Common : script;
        }
    }
}

inline int CharAdvances::slotOf(char16_t c)
{
    if (c >= 0x20 && c < 0x7F)
        return c - 0x20;
    if (c >= 0x400 && c < 0x460)
        return AsciiSlots + LatinSlots + (c - 0x400);
    if (c >= 0xA0 && c < 0x100)
        return AsciiSlots + (c - 0xA0);
    return punctuationSlot(c);
}

namespace {

// Measured once per character and pair, so kept apart from the sums that look them up.
[[gnu::noinline]] float measuredAdvance(const QFontMetricsF& metrics, QChar c)
{
    // Marks join the character before them, and a soft hyphen or any space but the blank
    // changes where lines break: shaping and the layout alone know their widths.
    const bool usable = c.isPrint() && (!c.isSpace() || c == u' ') && !c.isMark() &&
                        c != QChar::SoftHyphen && metrics.inFont(c);
    return usable ? float(metrics.horizontalAdvance(c)) : -1.0f;
}

[[gnu::noinline]] float measuredKerning(const QFontMetricsF& metrics, QChar left, qreal leftAdvance,
                                        QChar right, qreal rightAdvance)
{
    const QChar pair[2] = {left, right};
    return float(metrics.horizontalAdvance(QString(pair, 2)) - leftAdvance - rightAdvance);
}

} // namespace

inline qreal CharAdvances::advance(int slot, QChar c) const
{
    float& known = m_advance[std::size_t(slot)];
    if (std::isnan(known)) [[unlikely]]
        known = measuredAdvance(m_metrics, c);
    return known;
}

inline qreal CharAdvances::kerning(int left, QChar leftChar, int right, QChar rightChar) const
{
    float& known = m_kerning[std::size_t(left) * SlotCount + std::size_t(right)];
    if (std::isnan(known)) [[unlikely]]
        known = measuredKerning(m_metrics, leftChar, advance(left, leftChar), rightChar,
                                advance(right, rightChar));
    return known;
}

bool CharAdvances::advances(QStringView text, std::vector<qreal>& advances) const
{
    qreal sum = 0;
    return this->advances(text, advances, sum);
}

bool CharAdvances::advances(QStringView text, std::vector<qreal>& advances, qreal& sum) const
{
    sum = 0;
    qreal total = 0; // a local: `sum` might lie among the advances written
    const std::size_t start = advances.size();
    if (!m_plain)
        return false;
    // The layout shapes each run of one script apart, so no kerning joins two runs. A blank or
    // a stop belongs to the run before it, or at the start to the run after it.
    auto scriptOf = [this](QChar c) {
        const int slot = slotOf(c.unicode());
        return slot < 0 ? QChar::Script_Common : m_script[std::size_t(slot)];
    };
    QChar::Script run = QChar::Script_Common;
    for (const QChar c : text) {
        if (scriptOf(c) != QChar::Script_Common) {
            run = scriptOf(c);
            break;
        }
    }
    // Each advance is written once its kerning with the next character is known.
    advances.resize(start + std::size_t(text.size()));
    qreal* out = advances.data() + start;
    int previous = -1;
    qreal last = 0; // the advance of the character before, not written yet
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const int slot = slotOf(c.unicode());
        const qreal own = slot < 0 ? -1 : advance(slot, c);
        if (own < 0) {
            advances.resize(start);
            return false;
        }
        const QChar::Script script = m_script[std::size_t(slot)];
        const bool sameRun = script == QChar::Script_Common || script == run;
        if (!sameRun)
            run = script;
        if (previous >= 0) {
            // Shaping moves the kerning of a pair onto its first character.
            if (sameRun)
                last += kerning(previous, text[i - 1], slot, c);
            out[i - 1] = last;
            total += last;
        }
        last = own;
        previous = slot;
    }
    if (!text.isEmpty()) {
        out[text.size() - 1] = last;
        total += last;
    }
    sum = total;
    return true;
}

qreal CharAdvances::sum(QStringView text) const
{
    thread_local std::vector<qreal> each;
    each.clear();
    qreal total = 0;
    return advances(text, each, total) ? total : -1;
}

qreal CharAdvances::overhang(QChar c) const
{
    const int slot = slotOf(c.unicode());
    if (slot < 0)
        return 0;
    float& known = m_overhang[std::size_t(slot)];
    if (std::isnan(known))
        known = float(std::max<qreal>(0, -m_metrics.rightBearing(c)));
    return known;
}
