#pragma once

// Colours and fonts the window's controls are built with.

#include "appearance/fontlookup.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QWidget>

namespace formstyle {

inline const QColor CardColor{182, 226, 241}; // 15852214
inline const QColor ListColor{192, 192, 192};
inline const QColor EditorColor{255, 255, 255};
inline const QColor Navy{0, 0, 128};
inline const QColor Purple{128, 0, 128};

// A font of a character height in pixels, as the card's design gives them.
inline QFont cardFont(const QString& family, int pixelHeight, bool bold = false,
                      bool italic = false, bool underline = false)
{
    QFont font(fontlookup::drawnFamily(family));
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    font.setItalic(italic);
    font.setUnderline(underline);
    return font;
}

inline void setTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

inline void setBackground(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    palette.setColor(QPalette::Base, color);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

} // namespace formstyle
