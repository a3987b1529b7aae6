#pragma once

#include <QImage>
#include <QStringList>
#include <QWidget>

#include <array>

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

    // On by default: the tab shapes are drawn by the style once, into pictures that later repaints
    // copy. Off, every repaint draws each tab with the style (the two are compared in tests).
    void setKeepsShapePictures(bool keep);

signals:
    // Any mouse-button press on the strip, before the active tab changes.
    void pressed();
    // The user made another tab active (not emitted for setCurrentIndex()).
    void currentChanged(int index);

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // The part of the strip a change of the active tab at `index` repaints.
    QRect aroundTab(int index) const;
    // Cell `index` as the painter moved down to the tabs sees it.
    QRect cellAtTop(int index) const;
    bool isHot(int index) const;
    // The style's look of tab `index` with `active` as the active tab.
    void drawShape(QPainter& painter, int index, int active) const;
    void drawCaption(QPainter& painter, int index) const;
    // Tabs whose cell, widened by a tab each side, meets `area`: the style may draw a tab over
    // its neighbours' cells.
    bool reaches(int index, const QRegion& area) const;
    // The pictures stand for the style's drawing only where the background is one colour (the
    // pictures move along the strip) at a whole device pixel ratio, and with no tab under the
    // mouse.
    bool canUseShapePictures() const;
    // The background and the shapes of every tab, none active.
    const QImage& plainShapes();
    // The background and the shapes of the tabs around the active `index`, but its own, over
    // aroundTab(index). The tabs far from the strip's ends share one.
    const QImage& shapesAroundActive(int index);
    // The background and the shapes of the tabs that reach `area` but `active`, over `area`.
    QImage renderShapes(const QRect& area, int active) const;
    void dropShapePictures();

    QStringList m_captions;
    int m_current = -1;
    int m_hovered = -1;
    bool m_keepShapePictures = true;
    QImage m_plainShapes;
    // Around tabs 0, 1, 2, any middle tab, 25, 26 and 27.
    std::array<QImage, 7> m_shapesAroundActive;
};
