#pragma once

// The width of a text in one font summed from each character's own advance and the kerning of
// each pair of characters, each measured once, so most lines are measured without shaping them.
// A sum differs from the shaped width only where shaping looks beyond a pair of characters; a
// decision taken on a sum is trusted only when the sum lies farther than tolerance() from the
// limit.

#include <QFont>
#include <QFontMetricsF>
#include <QStringView>

#include <vector>

class CharAdvances
{
public:
    // Advances of `font` on `device` (the screen when null).
    explicit CharAdvances(const QFont& font, const QPaintDevice* device = nullptr);

    // Each character's advance with its kerning toward the next one, appended to `advances`;
    // false (with `advances` cut back) when `text` holds a character only shaping measures right:
    // a tab, a mark, a control character, a space other than the blank, one the font lacks, or
    // one outside the Latin-1, Cyrillic and common punctuation the table holds.
    bool advances(QStringView text, std::vector<qreal>& advances) const;
    // The same, with `sum` set to the sum of the advances appended, added up in their order.
    bool advances(QStringView text, std::vector<qreal>& advances, qreal& sum) const;
    // The sum of those; below 0 when there is such a character.
    qreal sum(QStringView text) const;
    // How far a character's glyph reaches past its advance (italics), 0 for most.
    qreal overhang(QChar c) const;
    // How far a sum may lie from the shaped width: pair kerning within a run of one script is
    // measured, so only rounding is left.
    static qreal tolerance(qreal) { return 0.25; }

    const QFontMetricsF& metrics() const { return m_metrics; }

private:
    static int slotOf(char16_t c);
    qreal advance(int slot, QChar c) const;
    qreal kerning(int left, QChar leftChar, int right, QChar rightChar) const;

    QFontMetricsF m_metrics;
    bool m_plain; // no spacing or capitalisation of the font's own changes a character's width
    mutable std::vector<float> m_advance;  // per slot: NaN until measured, below 0 unusable
    mutable std::vector<float> m_overhang; // per slot, NaN until measured
    std::vector<QChar::Script> m_script;   // per slot: Common for blanks, stops and marks
    mutable std::vector<float> m_kerning;  // per pair of slots, NaN until measured
};
