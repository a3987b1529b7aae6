/*
 * A QLabel that paints its caption several times: first the shade copies its 3D style calls for,
 * then the face in the text colour. Every copy comes from one CaptionLayout, with drawText used
 * whenever the layout declines. Each setter repaints only on a change, except setAShadeLTSet,
 * which always repaints. Pointer tracking turns a move outside the label, or a leave event, into a
 * single OnMouseOut signal for each time the pointer enters.
 */
#include "appearance/label3d.h"

#include "appearance/captionlayout.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr TColor White{16777215};

} // namespace

TmyLabel3d::TmyLabel3d(QWidget* parent) : QLabel(parent)
{
    setAutoFillBackground(false);
    // Mouse tracking delivers moves with no button held, which the test for the pointer leaving
    // needs.
    setMouseTracking(true);
}

void TmyLabel3d::setAStyle3D(T3DEffect style)
{
    if (style == m_style)
        return;
    m_style = style;
    update();
}

void TmyLabel3d::setAShadeRightBottom(TColor color)
{
    if (color == m_shadeRightBottom)
        return;
    m_shadeRightBottom = color;
    update();
}

void TmyLabel3d::setAShadeLeftTop(TColor color)
{
    // While AShadeLTSet is on, a new light shade is dropped rather than saved; clearing the flag
    // brings back the colour saved when it was set.
    if (color == m_shadeLeftTop || m_shadeLTSet)
        return;
    m_shadeLeftTop = color;
    update();
}

void TmyLabel3d::setAHShadeOffSet(int offset)
{
    if (offset == m_hShadeOffset)
        return;
    m_hShadeOffset = offset;
    update();
}

void TmyLabel3d::setAVShadeOffSet(int offset)
{
    if (offset == m_vShadeOffset)
        return;
    m_vShadeOffset = offset;
    update();
}

void TmyLabel3d::setAShadeLTSet(bool set)
{
    if (set != m_shadeLTSet) {
        m_shadeLTSet = set;
        // Setting the flag saves the current light shade and forces White; clearing it restores
        // the saved shade. Passing the current value changes nothing but still repaints.
        if (set) {
            m_savedShadeLeftTop = m_shadeLeftTop;
            m_shadeLeftTop = White;
        } else {
            m_shadeLeftTop = m_savedShadeLeftTop;
        }
    }
    update();
}

void TmyLabel3d::setTransparent(bool transparent)
{
    if (transparent == m_transparent)
        return;
    m_transparent = transparent;
    update();
}

void TmyLabel3d::setShowAccelChar(bool show)
{
    if (show == m_showAccelChar)
        return;
    m_showAccelChar = show;
    update();
}

void TmyLabel3d::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    const QRect client = rect();
    if (!m_transparent)
        painter.fillRect(client, palette().color(QPalette::Window));

    // Horizontal alignment from the label; the text starts at the top and breaks at words
    // whatever the label's own word-wrap and vertical alignment say.
    int flags = int(alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignTop | Qt::TextWordWrap |
                Qt::TextExpandTabs;
    if (m_showAccelChar)
        flags |= Qt::TextShowMnemonic;
    const QString caption = text();
    painter.setFont(font());
    // The copies differ only in place and colour: the caption is laid out once for all of them.
    const CaptionLayout laidOut(painter, client, flags, caption);
    // The offset handed to CaptionLayout::draw is how far the copy's rectangle moved from the
    // client rectangle, for example (1,1) for the first raised copy.
    auto draw = [&](const QRect& place, const QColor& color) {
        painter.setPen(color);
        if (laidOut.declined())
            painter.drawText(place, flags, caption);
        else
            laidOut.draw(painter, place.topLeft() - client.topLeft());
    };

    // Resit3d swaps the shades: it draws the light shade one pixel down and right and the dark
    // shade one pixel up and left, while Raised3d does the reverse.
    const TColor first = m_style == T3DEffect::Resit3d ? m_shadeLeftTop : m_shadeRightBottom;
    const TColor second = m_style == T3DEffect::Resit3d ? m_shadeRightBottom : m_shadeLeftTop;
    switch (m_style) {
    case T3DEffect::Resit3d:
    case T3DEffect::Raised3d:
        draw(client.translated(1, 1), first.toQColor());
        draw(client.translated(-1, -1), second.toQColor());
        break;
    case T3DEffect::Shadowed3d:
        // With the default offsets of 5 and -5, the shadow lies 5 pixels to the right of the face
        // and 5 pixels above it.
        draw(client.translated(m_hShadeOffset, m_vShadeOffset), first.toQColor());
        break;
    case T3DEffect::Normal3d:
        break;
    }
    // The face always takes the Active group's text colour while enabled, and the system grey-text
    // colour when disabled.
    const QColor face = isEnabled() ? palette().color(QPalette::Active, QPalette::WindowText)
                                    : TColor::system(TColor::GrayTextIndex).toQColor();
    draw(client, face);
}

void TmyLabel3d::mouseMoveEvent(QMouseEvent* event)
{
    // The first move only marks the pointer as over the label; later moves test the position.
    if (!m_pointerOver) {
        m_pointerOver = true;
    } else {
        // The column and row just past the label still count as over it.
        const QPoint at = event->position().toPoint();
        // At a width of 100, x = 100 still counts as over the label, and x = 101 sends OnMouseOut.
        if (at.x() < 0 || at.y() < 0 || at.x() > width() || at.y() > height())
            pointerOut();
    }
    QLabel::mouseMoveEvent(event);
}

void TmyLabel3d::leaveEvent(QEvent* event)
{
    // The window system reports the pointer leaving instead of the label holding the pointer.
    pointerOut();
    QLabel::leaveEvent(event);
}

void TmyLabel3d::pointerOut()
{
    // The guard makes a move outside followed by the leave event emit OnMouseOut once.
    if (!m_pointerOver)
        return;
    m_pointerOver = false;
    emit OnMouseOut(this);
}
