#pragma once

#include <QLabel>
#include <QUrl>

class Desktop;

// An address line: a text to show and an address it opens on a press of the left mouse button.
// Navy while the pointer is away, blue while it is over the line; hand cursor.
class UrlLabel : public QLabel
{
    Q_OBJECT
public:
    UrlLabel(Desktop& desktop, QWidget* parent = nullptr);

    QString address() const { return m_address; }
    void setAddress(const QString& address) { m_address = address; }

    QColor textColor() const;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void setTextColor(const QColor& color);

    Desktop& m_desktop;
    QString m_address;
};

// What an address line opens: "mailto:" and the address when it holds "@", otherwise
// "http://" and the address (also when it already begins with a scheme).
QUrl urlLabelTarget(const QString& address);
