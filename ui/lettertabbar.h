#pragma once

#include <QStringList>
#include <QWidget>

// The strip of 28 letter tabs between the card list and the card: cells of 12 × 16 px on the
// lower edge, drawn with the style's tab look, the tab under the mouse highlighted. Unlike a
// QTabBar it can hold "no tab active" (index -1). Not a focus stop.
class LetterTabBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int TabCount = 28;
    static constexpr int TabWidth = 12;
    static constexpr int TabHeight = 16;

    explicit LetterTabBar(QWidget* parent = nullptr);

    // Exactly TabCount captions, each one character or empty.
    void setCaptions(const QStringList& captions);
    QStringList captions() const { return m_captions; }
    QString caption(int index) const;

    // -1 when no tab is active. Setting it from the program emits nothing.
    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);

    int tabAt(const QPoint& pos) const;
    QRect tabRect(int index) const;
    int hoveredIndex() const { return m_hovered; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // Any mouse-button press on the strip, before the active tab changes.
    void pressed();
    // The user made another tab active (not emitted for setCurrentIndex()).
    void currentChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // The part of the strip a change of the active tab at `index` repaints.
    QRect aroundTab(int index) const;

    QStringList m_captions;
    int m_current = -1;
    int m_hovered = -1;
};
