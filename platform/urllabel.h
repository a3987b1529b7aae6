#pragma once

#include "platform/hoverlabel.h"

#include <QUrl>

class Desktop;

// An address line: a text to show and an address it opens on a press of the left mouse button.
// Navy while the pointer is away, blue while it is over the line; hand cursor.
class UrlLabel : public HoverLabel
{
    Q_OBJECT
public:
    UrlLabel(Desktop& desktop, QWidget* parent = nullptr);

    QString address() const { return m_address; }
    void setAddress(const QString& address) { m_address = address; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    Desktop& m_desktop;
    QString m_address;
};

// What an address line opens: "mailto:" and the address when it holds "@", otherwise
// "http://" and the address (also when it already begins with a scheme).
QUrl urlLabelTarget(const QString& address);
