#pragma once

// The lines a multi-line box of the card shows: after the hard line breaks and after word
// wrapping at the box's width in its font, the way the box's own text layout breaks them.

#include <QFont>
#include <QString>
#include <QStringList>

struct DisplayBox
{
    QFont font;
    int width = 0; // the width the text is laid out in, in pixels; 0 or less wraps nothing
};

// Whether `block`, a text without line breaks, is one display line of `box` by the summed
// advances of its characters, unshaped; false also where only shaping or the layout can tell.
bool fitsOnOneLine(QStringView block, const DisplayBox& box);

// The first `count` display lines of `text` (line breaks as LF) in `box`; a line the box does
// not have is empty. A wrapped line keeps the blanks it ends with.
QStringList displayLines(const QString& text, const DisplayBox& box, int count);
