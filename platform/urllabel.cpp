#include "platform/urllabel.h"

#include "platform/desktop.h"

#include <QMouseEvent>
#include <QPalette>

namespace {

const QColor Navy(0, 0, 128);
const QColor Blue(0, 0, 255);

} // namespace

UrlLabel::UrlLabel(Desktop& desktop, QWidget* parent) : QLabel(parent), m_desktop(desktop)
{
    setCursor(Qt::PointingHandCursor);
    setTextFormat(Qt::PlainText);
    setTextColor(Navy);
}

QColor UrlLabel::textColor() const
{
    return palette().color(QPalette::WindowText);
}

void UrlLabel::setTextColor(const QColor& color)
{
    QPalette changed = palette();
    changed.setColor(QPalette::WindowText, color);
    setPalette(changed);
}

void UrlLabel::enterEvent(QEnterEvent* event)
{
    setTextColor(Blue);
    QLabel::enterEvent(event);
}

void UrlLabel::leaveEvent(QEvent* event)
{
    setTextColor(Navy);
    QLabel::leaveEvent(event);
}

void UrlLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && isEnabled() && !m_address.isEmpty())
        m_desktop.openUrl(urlLabelTarget(m_address));
    QLabel::mousePressEvent(event);
}

QUrl urlLabelTarget(const QString& address)
{
    if (address.contains(QLatin1Char('@'))) {
        // Built from its parts, so the address stays one mail address.
        QUrl url;
        url.setScheme(QStringLiteral("mailto"));
        url.setPath(address, QUrl::DecodedMode);
        return url;
    }
    return QUrl(QStringLiteral("http://") + address, QUrl::TolerantMode);
}
