#include "settings/fontvalue.h"

#include <QRegularExpression>
#include <QStringList>

#include <array>
#include <cmath>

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

int mulDiv(int number, int numerator, int denominator)
{
    if (denominator == 0)
        return -1;
    const double exact = double(qint64(number) * numerator) / denominator;
    return int(std::lround(exact));
}

QString styleText(int style)
{
    QStringList present;
    for (const auto& [bit, name] : styleNames) {
        if (style & bit)
            present << QLatin1String(name);
    }
    return QLatin1Char('[') + present.join(QLatin1Char(',')) + QLatin1Char(']');
}

int parseStyle(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[\\s,\\[\\]]+"));
    int style = 0;
    for (const QString& word : text.split(separators, Qt::SkipEmptyParts)) {
        for (const auto& [bit, name] : styleNames) {
            if (word.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                style |= bit;
        }
    }
    return style;
}

QString pitchText(FontPitch pitch)
{
    for (const auto& [value, name] : pitchNames) {
        if (value == pitch)
            return QLatin1String(name);
    }
    return QStringLiteral("fpDefault");
}

std::optional<FontPitch> parsePitch(const QString& text)
{
    for (const auto& [value, name] : pitchNames) {
        if (text.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

} // namespace fontvalue

int TFont::size(int pixelsPerInch) const
{
    return fontvalue::mulDiv(-height, 72, pixelsPerInch);
}

void TFont::setSize(int points, int pixelsPerInch)
{
    height = -fontvalue::mulDiv(points, pixelsPerInch, 72);
}

QFont TFont::toQFont() const
{
    QFont font(name);
    // A positive height is the character cell; Qt sizes by the character alone, which is close.
    const int pixels = std::abs(height);
    if (pixels > 0)
        font.setPixelSize(pixels);
    font.setBold(style & FontBold);
    font.setItalic(style & FontItalic);
    font.setUnderline(style & FontUnderline);
    font.setStrikeOut(style & FontStrikeOut);
    if (pitch == FontPitch::Fixed)
        font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(pitch == FontPitch::Fixed);
    return font;
}

void TFont::takeFrom(const QFont& font, int pixelsPerInch)
{
    name = font.family();
    if (font.pixelSize() > 0)
        height = -font.pixelSize();
    else
        height = -fontvalue::mulDiv(int(std::lround(font.pointSizeF())), pixelsPerInch, 72);
    style = (font.bold() ? FontBold : 0) | (font.italic() ? FontItalic : 0) |
            (font.underline() ? FontUnderline : 0) | (font.strikeOut() ? FontStrikeOut : 0);
}
