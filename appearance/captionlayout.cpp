/*
 * Lays a caption out once with QTextLayout, stacking its lines from the top as QPainter::drawText
 * places them, then draws the laid-out lines at any offset. The constructor decides first whether
 * it declines. A declined or empty caption makes draw do nothing, so the caller must test
 * declined() and fall back to drawText. The size of the laid-out block decides whether draw clips
 * to the rectangle.
 */
#include "appearance/captionlayout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace {

// Any flag outside this set makes the constructor decline; a vertical alignment other than
// Qt::AlignTop, for instance, is not handled.
constexpr int SupportedFlags = Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter | Qt::AlignTop |
                               Qt::TextWordWrap | Qt::TextExpandTabs | Qt::TextShowMnemonic;

// Any one of the three decorations is enough to make the constructor decline.
bool hasDecoration(const QFont& font)
{
    return font.underline() || font.strikeOut() || font.overline();
}

} // namespace

CaptionLayout::CaptionLayout(const QPainter& painter, const QRect& rect, int flags,
                             const QString& text)
    : m_rect(rect), m_flags(flags)
{
    const QFont font = painter.font();
    const bool mnemonic = flags & Qt::TextShowMnemonic;
    // These tests come before any layout work, so a declined caption costs only them. With
    // mnemonics off an ampersand is plain text and is laid out.
    m_declined = (flags & ~SupportedFlags) || painter.layoutDirection() == Qt::RightToLeft ||
                 hasDecoration(font) || text.contains(QLatin1Char('\t')) ||
                 text.contains(QChar(0x9c)) || (mnemonic && text.contains(QLatin1Char('&')));
    if (m_declined)
        return;

    // As drawText reads the text: a carriage return is a blank, a line feed breaks the line.
    QString shown = text;
    for (QChar& c : shown) {
        if (c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
        else if (c == QLatin1Char('\n'))
            c = QChar::LineSeparator;
    }
    // Marked after the replacements so that draw returns at once, with no line laid out.
    if (shown.isEmpty()) {
        m_empty = true;
        return;
    }

    m_layout.setText(shown);
    m_layout.setFont(font);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setAlignment(Qt::AlignLeft); // the lines are placed below, not by the layout
    m_layout.setTextOption(option);
    m_layout.setCacheEnabled(true);

    const bool wordWrap = flags & Qt::TextWordWrap;
    const qreal lineWidth = wordWrap ? std::max<qreal>(0, rect.width()) : 0x01000000;
    const qreal leading = QFontMetricsF(font).leading();
    // Height starts at minus the leading because each line adds the leading before it. With
    // leading 2 and ascent plus descent 13.5, the first line sits at 0 and ends at 13.5, and the
    // second sits at ceil(15.5) = 16.
    qreal height = -leading;
    qreal width = 0;
    m_layout.beginLayout();
    for (;;) {
        QTextLine line = m_layout.createLine();
        // createLine returns an invalid line once all the text is placed, which ends the loop.
        if (!line.isValid())
            break;
        line.setLineWidth(lineWidth);
        height += leading;
        height = std::ceil(height); // each line starts on a whole pixel
        line.setPosition(QPointF(0, height));
        height += line.ascent() + line.descent(); // not rounded up as QTextLine::height() is
        // The widest line and the left edge below serve only the clipping test; draw places each
        // line by its own advance.
        width = std::max(width, line.naturalTextWidth());
        // Lines below the rectangle are not laid out: they would be clipped away.
        if (height >= rect.height())
            break;
    }
    m_layout.endLayout();

    qreal left = 0;
    if (flags & Qt::AlignRight) {
        left = rect.width() - width;
    } else if (flags & Qt::AlignHCenter) {
        left = (rect.width() - width) / 2;
        const QTransform& transform = painter.transform();
        // Under a pure scale the centred offset is rounded to a whole device pixel and mapped
        // back: at scale 1.5, left 3.3 becomes round(4.95) = 5 device pixels, or 3.333 logical.
        if (transform.type() <= QTransform::TxScale && transform.m11() != 0)
            left = qRound(left * transform.m11()) / transform.m11();
    }
    // The last line laid out may end below the rectangle, which also sets the flag; when the block
    // fits, draw skips the clip and its save and restore.
    m_clipped = !QRectF(rect).contains(QRectF(rect.x() + left, rect.y(), width, height));
}

void CaptionLayout::draw(QPainter& painter, const QPoint& offset) const
{
    // A pen of style NoPen, a declined layout or an empty caption all draw nothing.
    if (m_declined || m_empty || painter.pen().style() == Qt::NoPen)
        return;
    const QRect place = m_rect.translated(offset);
    // save and restore keep the caller's clip; IntersectClip narrows a clip already set instead of
    // replacing it.
    if (m_clipped) {
        painter.save();
        painter.setClipRect(place, Qt::IntersectClip);
    }
    for (int i = 0; i < m_layout.lineCount(); ++i) {
        const QTextLine line = m_layout.lineAt(i);
        const qreal advance = line.horizontalAdvance();
        qreal left = 0;
        // Each line is aligned by its own advance within the moved rectangle, so the lines of a
        // centred caption are centred one by one; their vertical places come from the constructor.
        if (m_flags & Qt::AlignRight)
            left = place.width() - advance;
        else if (m_flags & Qt::AlignHCenter)
            left = (place.width() - advance) / 2;
        line.draw(&painter, QPointF(place.x() + left, place.y()));
    }
    if (m_clipped)
        painter.restore();
}
