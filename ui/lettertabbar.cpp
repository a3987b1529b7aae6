#include "ui/lettertabbar.h"

#include "ui/lettertabbaraccessible.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionTab>
#include <QTabBar>

#include <cmath>

namespace {
constexpr int StripHeight = 21;

// The tabs two either side of a middle tab are middle tabs too, whichever it is: one picture of
// the shapes around an active tab, drawn for the first middle tab, stands for every middle tab.
constexpr int MiddleTab = 3;

// Which picture around an active tab stands for `index`: those of tabs 0, 1 and 2 (their own
// numbers), the middle tabs' (MiddleTab), then those of tabs 25, 26 and 27.
int aroundVariant(int index)
{
    constexpr int lastMiddle = LetterTabBar::TabCount - 4;
    if (index < MiddleTab)
        return index;
    if (index > lastMiddle)
        return MiddleTab + index - lastMiddle;
    return MiddleTab;
}

bool isTabIndex(int index)
{
    return index >= 0 && index < LetterTabBar::TabCount;
}
} // namespace

LetterTabBar::LetterTabBar(QWidget* parent) : QWidget(parent), m_captions(TabCount)
{
    installLetterTabBarAccessibility();
    setFixedHeight(StripHeight);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true); // hover highlight without a pressed button
    // The strip paints its own background, the window's colour, so that the pictures of its tab
    // shapes (which carry that background) can stand for the style's drawing.
    setAutoFillBackground(true);
}

void LetterTabBar::setCaptions(const QStringList& captions)
{
    QStringList fitted = captions.mid(0, TabCount);
    while (fitted.size() < TabCount)
        fitted.append(QString());
    if (fitted == m_captions)
        return;

    const QStringList previous = m_captions;
    m_captions = fitted;
    update();
    if (QAccessible::isActive()) {
        for (int index = 0; index < TabCount; ++index) {
            if (previous[index] != m_captions[index])
                notifyAccessibleTab(this, index, QAccessible::NameChanged);
        }
    }
}

QString LetterTabBar::caption(int index) const
{
    return m_captions.value(index);
}

void LetterTabBar::setCurrentIndex(int index)
{
    // The strip holds a tab or "none"; anything else is not a position of it.
    if (index != -1 && !isTabIndex(index))
        return;
    if (index == m_current)
        return;
    // Only the old and the new active tab and their neighbours change: a style may draw the
    // active tab over its neighbours, and the neighbours' look depends on it. Two areas, not the
    // span between them: the tabs in between stay as they are.
    update(QRegion(aroundTab(m_current)).united(aroundTab(index)));
    m_current = index;
    if (isTabIndex(index) && QAccessible::isActive())
        notifyAccessibleTab(this, index, QAccessible::Selection);
}

int LetterTabBar::tabAt(const QPoint& pos) const
{
    for (int index = 0; index < TabCount; ++index) {
        if (tabRect(index).contains(pos))
            return index;
    }
    return -1;
}

QRect LetterTabBar::tabRect(int index) const
{
    if (!isTabIndex(index))
        return QRect();
    return QRect(index * TabWidth, height() - TabHeight, TabWidth, TabHeight);
}

QRect LetterTabBar::aroundTab(int index) const
{
    if (!isTabIndex(index))
        return QRect();
    return QRect((index - 1) * TabWidth, 0, 3 * TabWidth, height());
}

QSize LetterTabBar::sizeHint() const
{
    return QSize(TabCount * TabWidth, StripHeight);
}

QSize LetterTabBar::minimumSizeHint() const
{
    return sizeHint();
}

void LetterTabBar::setKeepsShapePictures(bool keep)
{
    m_keepShapePictures = keep;
    dropShapePictures();
    update();
}

void LetterTabBar::changeEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::StyleChange:
    case QEvent::PaletteChange:
    case QEvent::EnabledChange:
    case QEvent::FontChange:
    case QEvent::LayoutDirectionChange:
        dropShapePictures();
        break;
    default:
        break;
    }
    QWidget::changeEvent(event);
}

void LetterTabBar::resizeEvent(QResizeEvent* event)
{
    dropShapePictures();
    QWidget::resizeEvent(event);
}

void LetterTabBar::dropShapePictures()
{
    m_plainShapes = QImage();
    for (QImage& picture : m_shapesAroundActive)
        picture = QImage();
}

void LetterTabBar::drawShape(QPainter& painter, int index, int active) const
{
    QStyleOptionTab option;
    option.initFrom(this);
    option.shape = QTabBar::RoundedSouth;
    option.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver | QStyle::State_Selected);
    option.rect = cellAtTop(index);
    if (index == active)
        option.state |= QStyle::State_Selected;
    if (index == m_hovered && isEnabled())
        option.state |= QStyle::State_MouseOver;
    option.position = index == 0              ? QStyleOptionTab::Beginning
                      : index == TabCount - 1 ? QStyleOptionTab::End
                                              : QStyleOptionTab::Middle;
    option.selectedPosition = !isTabIndex(active)   ? QStyleOptionTab::NotAdjacent
                              : index - 1 == active ? QStyleOptionTab::PreviousIsSelected
                              : index + 1 == active ? QStyleOptionTab::NextIsSelected
                                                    : QStyleOptionTab::NotAdjacent;
    style()->drawControl(QStyle::CE_TabBarTabShape, &option, &painter, this);
    // Not every style marks a tab under the mouse: the strip does it itself, with a tint of the
    // highlight colour (and the caption in that colour).
    if (isHot(index)) {
        QColor tint = palette().color(QPalette::Highlight);
        tint.setAlpha(60);
        painter.fillRect(option.rect.adjusted(2, 1, -2, -2), tint);
    }
}

void LetterTabBar::drawCaption(QPainter& painter, int index) const
{
    // A style's own tab label leaves margins wider than a 12-pixel cell and would elide.
    style()->drawItemText(&painter, cellAtTop(index), Qt::AlignCenter, palette(), isEnabled(),
                          m_captions[index],
                          isHot(index) ? QPalette::Highlight : QPalette::WindowText);
}

bool LetterTabBar::isHot(int index) const
{
    return index == m_hovered && index != m_current && isEnabled();
}

QRect LetterTabBar::cellAtTop(int index) const
{
    return QRect(index * TabWidth, 0, TabWidth, TabHeight);
}

bool LetterTabBar::reaches(int index, const QRegion& area) const
{
    return area.intersects(
        QRect(index * TabWidth, 0, TabWidth, height()).adjusted(-TabWidth, 0, TabWidth, 0));
}

bool LetterTabBar::canUseShapePictures() const
{
    const qreal ratio = devicePixelRatioF();
    return m_keepShapePictures && m_hovered == -1 && ratio == std::floor(ratio) &&
           palette().brush(backgroundRole()).style() == Qt::SolidPattern;
}

QImage LetterTabBar::renderShapes(const QRect& area, int active) const
{
    // A tab wider on each side than `area`: a shape cut at the edge of a painting is shaded a
    // little otherwise along that edge, so no edge may fall inside `area`.
    const QRect drawn = area.adjusted(-TabWidth, 0, TabWidth, 0);
    const qreal ratio = devicePixelRatioF();
    QImage picture(drawn.size() * ratio, QImage::Format_RGB32);
    picture.setDevicePixelRatio(ratio);
    QPainter painter(&picture);
    painter.fillRect(QRect(QPoint(0, 0), drawn.size()), palette().brush(backgroundRole()));
    painter.translate(-drawn.topLeft() + QPoint(0, height() - TabHeight));
    for (int index = 0; index < TabCount; ++index) {
        if (index != active && reaches(index, area))
            drawShape(painter, index, active);
    }
    return picture;
}

const QImage& LetterTabBar::plainShapes()
{
    if (m_plainShapes.isNull() || m_plainShapes.devicePixelRatio() != devicePixelRatioF())
        m_plainShapes = renderShapes(rect(), -1);
    return m_plainShapes;
}

const QImage& LetterTabBar::shapesAroundActive(int index)
{
    const int variant = aroundVariant(index);
    QImage& picture = m_shapesAroundActive[variant];
    if (picture.isNull() || picture.devicePixelRatio() != devicePixelRatioF()) {
        const int drawnFor = variant == MiddleTab ? MiddleTab : index;
        picture = renderShapes(aroundTab(drawnFor), drawnFor);
    }
    return picture;
}

void LetterTabBar::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRegion dirty = event->region();
    const bool pictures = canUseShapePictures();
    if (pictures) {
        const QRect around = aroundTab(m_current);
        const QRegion plainPart = dirty.subtracted(around);
        // Each picture reaches a tab past the part it stands for (see renderShapes).
        if (!plainPart.isEmpty()) {
            painter.setClipRegion(plainPart);
            painter.drawImage(QPoint(-TabWidth, 0), plainShapes());
        }
        if (isTabIndex(m_current) && dirty.intersects(around)) {
            painter.setClipRect(around);
            painter.drawImage(around.topLeft() - QPoint(TabWidth, 0),
                              shapesAroundActive(m_current));
        }
        painter.setClipping(false);
    }

    // Some styles draw a lower-edge tab turned about its own top, as if it sat at y = 0 the way a
    // QTabBar's tabs do, so the cells are painted there and the painter moved down to them.
    painter.translate(0, height() - TabHeight);
    // The active tab last, so the styles that draw it larger overlap its neighbours. A tab far
    // from the part to repaint would be clipped away whole: it is not drawn.
    for (int index = 0; index < TabCount; ++index) {
        if (index == m_current || !reaches(index, dirty))
            continue;
        if (!pictures)
            drawShape(painter, index, m_current);
        drawCaption(painter, index);
    }
    if (isTabIndex(m_current) && reaches(m_current, dirty)) {
        drawShape(painter, m_current, m_current);
        drawCaption(painter, m_current);
    }
}

void LetterTabBar::mousePressEvent(QMouseEvent* event)
{
    emit pressed();
    // Only the left button picks a tab, as in a tab bar; every button counts as a press above.
    if (event->button() != Qt::LeftButton || !isEnabled())
        return;
    const int index = tabAt(event->position().toPoint());
    if (!isTabIndex(index) || index == m_current)
        return;
    setCurrentIndex(index);
    emit currentChanged(index);
}

void LetterTabBar::mouseMoveEvent(QMouseEvent* event)
{
    const int index = tabAt(event->position().toPoint());
    if (index != m_hovered) {
        m_hovered = index;
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void LetterTabBar::leaveEvent(QEvent* event)
{
    if (m_hovered != -1) {
        m_hovered = -1;
        update();
    }
    QWidget::leaveEvent(event);
}
