/*
 * Converts a font between the numbers and texts stored in the settings file and a QFont. Style
 * bits and pitch values map to and from their names through two small tables, looked up in table
 * order. Point sizes and pixel heights convert through mulDiv, which rounds halves away from zero
 * and gives -1 for a zero denominator or a result that does not fit. Heights stay within
 * ±MaxHeight, and every conversion clamps before it multiplies.
 */
#include "settings/fontvalue.h"

#include <QStringList>
#include <QtNumeric>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

constexpr std::array<std::pair<int, const char*>, 4> styleNames{{
    {FontBold, "fsBold"},
    {FontItalic, "fsItalic"},
    {FontUnderline, "fsUnderline"},
    {FontStrikeOut, "fsStrikeOut"},
}};

constexpr std::array<std::pair<FontPitch, const char*>, 3> pitchNames{{
    {FontPitch::Default, "fpDefault"},
    {FontPitch::Variable, "fpVariable"},
    {FontPitch::Fixed, "fpFixed"},
}};

} // namespace

namespace fontvalue {

// The quotient first truncates toward zero, then moves one away from zero when twice the remainder
// reaches the denominator. For 5 × 1 / 2 that is 2 remainder 1, and 2 ≥ 2 makes 3; for -5 × 1 / 2
// it is -2 remainder -1, which becomes -3.
int mulDiv(qint64 number, int numerator, int denominator)
{
    qint64 product = 0;
    if (denominator == 0 || qMulOverflow(number, qint64(numerator), &product))
        return -1;
    if (denominator == -1 && product == std::numeric_limits<qint64>::min())
        return -1; // the one quotient that does not fit 64 bits
    qint64 quotient = product / denominator;
    const qint64 remainder = product % denominator; // smaller than the denominator
    const qint64 twice = 2 * (remainder < 0 ? -remainder : remainder);
    if (twice >= (denominator < 0 ? -qint64(denominator) : qint64(denominator)) && remainder != 0)
        quotient += (product < 0) == (denominator < 0) ? 1 : -1;
    if (quotient < std::numeric_limits<int>::min() || quotient > std::numeric_limits<int>::max())
        return -1;
    return int(quotient);
}

// Names come in table order whatever bits are given, and bits beyond the four flags are dropped: 3
// gives "[fsBold,fsItalic]".
QString styleText(int style)
{
    QStringList present;
    for (const auto& [bit, name] : styleNames) {
        if (style & bit)
            present << QLatin1String(name);
    }
    return QLatin1Char('[') + present.join(QLatin1Char(',')) + QLatin1Char(']');
}

// Unknown words are skipped and a repeated word sets its bit once: "[fsbold, FSITALIC, x]" gives
// 3.
int parseStyle(const QString& text)
{
    const auto separator = [](QChar c) {
        // White space as a regular expression's \s (ASCII only).
        return c == u' ' || (c >= u'\t' && c <= u'\r') || c == u',' || c == u'[' || c == u']';
    };
    int style = 0;
    qsizetype begin = 0;
    while (begin < text.size()) {
        if (separator(text[begin])) {
            ++begin;
            continue;
        }
        qsizetype end = begin;
        while (end < text.size() && !separator(text[end]))
            ++end;
        const QStringView word = QStringView(text).mid(begin, end - begin);
        for (const auto& [bit, name] : styleNames) {
            if (word.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                style |= bit;
        }
        begin = end;
    }
    return style;
}

QString pitchText(FontPitch pitch)
{
    for (const auto& [value, name] : pitchNames) {
        if (value == pitch)
            return QLatin1String(name);
    }
    // A value outside the table is written as the default pitch.
    return QStringLiteral("fpDefault");
}

// The whole text must equal a name, in any case, and nothing is trimmed here; any other text gives
// nothing.
std::optional<FontPitch> parsePitch(const QString& text)
{
    for (const auto& [value, name] : pitchNames) {
        if (text.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

} // namespace fontvalue

int TFont::clampedHeight(qint64 height)
{
    return int(std::clamp<qint64>(height, -MaxHeight, MaxHeight));
}

// For height -11 at 96 pixels per inch: 11 × 72 = 792, and 792 / 96 = 8.25, so 8 points. A
// resolution of 0 gives -1.
int TFont::size(int pixelsPerInch) const
{
    return fontvalue::mulDiv(-qint64(height), 72, pixelsPerInch);
}

// For 8 points at 96 pixels per inch: 8 × 96 / 72 = 10.67, which rounds to 11 and is stored as
// height -11.
void TFont::setSize(qint64 points, int pixelsPerInch)
{
    // Cut first, so that the product cannot overflow for any resolution.
    const qint64 pixels =
        fontvalue::mulDiv(std::clamp<qint64>(points, -MaxHeight, MaxHeight), pixelsPerInch, 72);
    height = -clampedHeight(pixels);
}

QFont TFont::toQFont() const
{
    QFont font(name);
    // A positive height is the character cell; Qt sizes by the character alone, which is close.
    const int pixels = clampedHeight(height < 0 ? -qint64(height) : qint64(height));
    // A zero height leaves the QFont at its default size.
    if (pixels > 0)
        font.setPixelSize(pixels);
    font.setBold(style & FontBold);
    font.setItalic(style & FontItalic);
    font.setUnderline(style & FontUnderline);
    font.setStrikeOut(style & FontStrikeOut);
    if (pitch == FontPitch::Fixed)
        font.setStyleHint(QFont::Monospace);
    // The default pitch asks for none, like a QFont that was never given one: the same face at
    // the same size is then one font engine however the font was made.
    if (pitch != FontPitch::Default)
        font.setFixedPitch(pitch == FontPitch::Fixed);
    return font;
}

void TFont::takeFrom(const QFont& font, int pixelsPerInch)
{
    name = font.family();
    // A pixel-sized font gives its height directly. Otherwise the point size is clamped to
    // 0..MaxHeight, rounded and passed to setSize, so 8.4 points at 96 becomes height -11.
    if (font.pixelSize() > 0)
        height = -clampedHeight(font.pixelSize());
    else
        setSize(std::lround(std::clamp(font.pointSizeF(), 0.0, double(MaxHeight))), pixelsPerInch);
    style = (font.bold() ? FontBold : 0) | (font.italic() ? FontItalic : 0) |
            (font.underline() ? FontUnderline : 0) | (font.strikeOut() ? FontStrikeOut : 0);
}
