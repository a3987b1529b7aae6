/*
 * Shows navy text that turns blue under the pointer; a left press hands the address, made into a
 * link by urlLabelTarget, to the desktop to open.
 */
#include "platform/urllabel.h"

#include "platform/desktop.h"

#include <QMouseEvent>

namespace {

const QColor Navy(0, 0, 128);
const QColor Blue(0, 0, 255);

} // namespace

UrlLabel::UrlLabel(Desktop& desktop, QWidget* parent)
    : HoverLabel(Blue, Navy, parent), m_desktop(desktop)
{
    setTextFormat(Qt::PlainText);
    setTextColor(Navy);
}

void UrlLabel::mousePressEvent(QMouseEvent* event)
{
    // A disabled label or an empty address opens nothing; the base handler runs either way.
    if (event->button() == Qt::LeftButton && isEnabled() && !m_address.isEmpty())
        m_desktop.openUrl(urlLabelTarget(m_address));
    HoverLabel::mousePressEvent(event);
}

QUrl urlLabelTarget(const QString& address)
{
    if (address.contains(QLatin1Char('@'))) {
        // Built from its parts, so the address stays one mail address.
        QUrl url;
        url.setScheme(QStringLiteral("mailto"));
        // DecodedMode takes "%" in the address as a literal character, not as the start of an
        // escape.
        url.setPath(address, QUrl::DecodedMode);
        return url;
    }
    return QUrl(QStringLiteral("http://") + address, QUrl::TolerantMode);
}
