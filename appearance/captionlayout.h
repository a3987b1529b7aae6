#pragma once

#include <QRect>
#include <QTextLayout>

class QPainter;

// A caption laid out once the way QPainter::drawText(rect, flags, text) lays it out, so that it
// can be drawn several times (the shade copies and the face of a 3D label) without shaping the
// text again. It takes the flags a label's caption uses: a horizontal alignment, Qt::AlignTop,
// Qt::TextWordWrap, Qt::TextExpandTabs and Qt::TextShowMnemonic. For what it does not reproduce
// exactly (a tab or an access key in the text, a right-to-left painter, an underlined, struck-out
// or overlined font) it declines, and the caller draws with drawText.
class CaptionLayout
{
public:
    // Laid out in the painter's font and direction, for `rect` at the painter's origin.
    CaptionLayout(const QPainter& painter, const QRect& rect, int flags, const QString& text);

    bool declined() const { return m_declined; }
    // Draws with the painter's pen, the rectangle moved by `offset`; as drawText would draw the
    // text in the moved rectangle.
    void draw(QPainter& painter, const QPoint& offset) const;

private:
    QTextLayout m_layout;
    QRect m_rect;
    int m_flags = 0;
    bool m_declined = false;
    bool m_empty = false;
    bool m_clipped = false; // the text overflows the rectangle: drawn clipped to it
};
