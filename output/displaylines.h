#pragma once

// The lines a multi-line box of the card shows: after the hard line breaks and after word
// wrapping at the box's width in its font, the way the box's own text layout breaks them.

#include <QFont>
#include <QString>
#include <QStringList>

#include <vector>

struct DisplayBox
{
    QFont font;
    int width = 0; // the width the text is laid out in, in pixels; 0 or less wraps nothing
};

// The first `count` display lines of `text` (line breaks as LF) in `box`; a line the box does
// not have is empty. A wrapped line keeps the blanks it ends with.
QStringList displayLines(const QString& text, const DisplayBox& box, int count);

// A display line of a stored text: `length` bytes from `start`.
struct StoredLine
{
    qsizetype start;
    qsizetype length;
};

// The first `count` display lines of `stored`, a text as the card file keeps it (Windows-1251,
// lines broken by CR LF, CR or LF), as ranges of its bytes: the lines displayLines gives for the
// text decoded, found without a QString. False where only shaping or the layout can tell; then
// displayLines must be asked.
bool storedDisplayLines(QByteArrayView stored, const DisplayBox& box, int count,
                        std::vector<StoredLine>& lines);
