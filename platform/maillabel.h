#pragma once

#include <QColor>
#include <QLabel>

// A label that stands for an e-mail address: hand cursor, its active colour while the pointer is
// over it, blue when the pointer leaves, and a click signal.
class MailLabel : public QLabel
{
    Q_OBJECT
public:
    explicit MailLabel(QWidget* parent = nullptr);

    QColor activeColor() const { return m_activeColor; }
    void setActiveColor(const QColor& color) { m_activeColor = color; }
    QString mailSubject() const { return m_mailSubject; }
    void setMailSubject(const QString& subject) { m_mailSubject = subject; }

    QColor textColor() const;
    void setTextColor(const QColor& color);

signals:
    void clicked();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QColor m_activeColor = Qt::red;
    QString m_mailSubject;
};
