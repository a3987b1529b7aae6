#pragma once

// A colour as the settings file keeps it: a signed 32-bit value. A plain colour is
// red + 256 × green + 65536 × blue; a system colour, which follows the desktop's scheme, has the
// top bit set and the system colour index in its low byte.

#include <QColor>
#include <QtGlobal>

struct TColor
{
    qint32 value = 0;

    static constexpr qint32 SystemBit = qint32(0x80000000u);
    // System colour indices the window uses.
    static constexpr int WindowTextIndex = 8;
    static constexpr int ButtonFaceIndex = 15;
    static constexpr int GrayTextIndex = 17;

    static TColor rgb(int red, int green, int blue)
    {
        return {qint32(red | (green << 8) | (blue << 16))};
    }
    static TColor system(int index) { return {qint32(SystemBit | index)}; }
    static TColor fromQColor(const QColor& color)
    {
        return rgb(color.red(), color.green(), color.blue());
    }

    bool isSystem() const { return value < 0; }
    int systemIndex() const { return value & 0xff; }
    // The colour to draw with; a system colour is taken from the application's palette.
    QColor toQColor() const;
    // The same colour as a plain value (what a colour dialog shows and returns).
    TColor toPlain() const { return fromQColor(toQColor()); }

    friend bool operator==(TColor, TColor) = default;
};
