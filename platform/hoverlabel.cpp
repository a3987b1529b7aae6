/*
 * A label with a pointing-hand cursor that recolours its text through the palette's WindowText
 * role: the hover colour when the pointer enters, the leave colour when it leaves, with the base
 * handlers still run.
 */
#include "platform/hoverlabel.h"

#include <QPalette>

HoverLabel::HoverLabel(const QColor& hoverColor, const QColor& leftColor, QWidget* parent)
    : QLabel(parent), m_hoverColor(hoverColor), m_leftColor(leftColor)
{
    setCursor(Qt::PointingHandCursor);
}

QColor HoverLabel::textColor() const
{
    return palette().color(QPalette::WindowText);
}

void HoverLabel::setTextColor(const QColor& color)
{
    QPalette changed = palette();
    changed.setColor(QPalette::WindowText, color);
    setPalette(changed);
}

void HoverLabel::enterEvent(QEnterEvent* event)
{
    setTextColor(m_hoverColor);
    QLabel::enterEvent(event);
}

void HoverLabel::leaveEvent(QEvent* event)
{
    // The leaving colour whatever colour the label had before the pointer came.
    setTextColor(m_leftColor);
    QLabel::leaveEvent(event);
}
