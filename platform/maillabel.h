#pragma once

#include "platform/hoverlabel.h"

// A label that stands for an e-mail address: hand cursor, its active colour while the pointer is
// over it, blue when the pointer leaves, and a click signal.
class MailLabel : public HoverLabel
{
    Q_OBJECT
public:
    explicit MailLabel(QWidget* parent = nullptr);

    QColor activeColor() const { return hoverColor(); }
    void setActiveColor(const QColor& color) { setHoverColor(color); }
    QString mailSubject() const { return m_mailSubject; }
    void setMailSubject(const QString& subject) { m_mailSubject = subject; }

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_mailSubject;
};
