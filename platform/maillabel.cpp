#include "platform/maillabel.h"

#include <QMouseEvent>

MailLabel::MailLabel(QWidget* parent) : HoverLabel(Qt::red, QColor(0, 0, 255), parent) {}

void MailLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // Like a button: the click counts only when released over the label.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    HoverLabel::mouseReleaseEvent(event);
}
