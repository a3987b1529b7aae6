#pragma once

#include <QColor>
#include <QLabel>

// A label whose text takes one colour while the pointer is over it and another once the pointer
// leaves, with a hand cursor: the look the mail and address labels share.
class HoverLabel : public QLabel
{
    Q_OBJECT
public:
    HoverLabel(const QColor& hoverColor, const QColor& leftColor, QWidget* parent = nullptr);

    QColor textColor() const;
    void setTextColor(const QColor& color);

protected:
    QColor hoverColor() const { return m_hoverColor; }
    void setHoverColor(const QColor& color) { m_hoverColor = color; }

    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QColor m_hoverColor;
    QColor m_leftColor;
};
