#pragma once

// A font as the settings file keeps it, and the texts of its pitch and style.

#include "settings/colorvalue.h"

#include <QFont>
#include <QString>

#include <optional>

enum class FontPitch
{
    Default,
    Variable,
    Fixed
};

enum FontStyleBit
{
    FontBold = 1,
    FontItalic = 2,
    FontUnderline = 4,
    FontStrikeOut = 8
};

struct TFont
{
    // The largest character height in pixels a font takes from the settings file; a height or
    // size beyond it is cut to it.
    static constexpr int MaxHeight = 32767;
    static int clampedHeight(qint64 height);

    int charset = 1; // 0 ANSI, 1 the default set, 204 Cyrillic
    TColor color = TColor::system(TColor::WindowTextIndex);
    int height = -11; // negative: character height in pixels
    QString name = QStringLiteral("MS Sans Serif");
    FontPitch pitch = FontPitch::Default;
    int style = 0; // FontStyleBit flags

    // Size in points at `pixelsPerInch`: the nearest integer to -height × 72 / P.
    int size(int pixelsPerInch) const;
    // Any number of points: the height it gives is cut to MaxHeight.
    void setSize(qint64 points, int pixelsPerInch);

    // The font to draw with.
    QFont toQFont() const;
    // Takes face, character height and style from `font`; keeps character set, pitch and colour.
    void takeFrom(const QFont& font, int pixelsPerInch);

    friend bool operator==(const TFont&, const TFont&) = default;
};

namespace fontvalue {

// "[fsBold,fsItalic]"; "[]" when no style is present.
QString styleText(int style);
// Words split at blanks, commas and brackets; a word that names a style, in any case, is taken.
int parseStyle(const QString& text);

QString pitchText(FontPitch pitch);
std::optional<FontPitch> parsePitch(const QString& text);

// number × numerator / denominator with MulDiv rounding (halves away from zero), in 64 bits;
// -1 when the denominator is 0 or the result does not fit an int, as MulDiv does.
int mulDiv(qint64 number, int numerator, int denominator);

} // namespace fontvalue
