#include "platform/maillabel.h"

#include <QMouseEvent>
#include <QPalette>

MailLabel::MailLabel(QWidget* parent) : QLabel(parent)
{
    setCursor(Qt::PointingHandCursor);
}

QColor MailLabel::textColor() const
{
    return palette().color(QPalette::WindowText);
}

void MailLabel::setTextColor(const QColor& color)
{
    QPalette changed = palette();
    changed.setColor(QPalette::WindowText, color);
    setPalette(changed);
}

void MailLabel::enterEvent(QEnterEvent* event)
{
    setTextColor(m_activeColor);
    QLabel::enterEvent(event);
}

void MailLabel::leaveEvent(QEvent* event)
{
    // Blue whatever colour the label had before the pointer came.
    setTextColor(QColor(0, 0, 255));
    QLabel::leaveEvent(event);
}

void MailLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // Like a button: the click counts only when released over the label.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(event);
}
