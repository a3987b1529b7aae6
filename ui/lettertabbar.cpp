#include "ui/lettertabbar.h"

#include "ui/lettertabbaraccessible.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTabBar>

namespace {
constexpr int StripHeight = 21;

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

void LetterTabBar::paintEvent(QPaintEvent* event)
{
    QStylePainter painter(this);

    QStyleOptionTab option;
    option.initFrom(this);
    option.shape = QTabBar::RoundedSouth;
    option.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver | QStyle::State_Selected);
    const QStyle::State baseState = option.state;

    // Some styles draw a lower-edge tab turned about its own top, as if it sat at y = 0 the way a
    // QTabBar's tabs do, so the cells are painted there and the painter moved down to them.
    painter.translate(0, height() - TabHeight);
    auto drawTab = [&](int index) {
        option.rect = tabRect(index).translated(0, -(height() - TabHeight));
        option.text = m_captions[index];
        option.state = baseState;
        if (index == m_current)
            option.state |= QStyle::State_Selected;
        if (index == m_hovered && isEnabled())
            option.state |= QStyle::State_MouseOver;
        option.position = index == 0              ? QStyleOptionTab::Beginning
                          : index == TabCount - 1 ? QStyleOptionTab::End
                                                  : QStyleOptionTab::Middle;
        option.selectedPosition = !isTabIndex(m_current)   ? QStyleOptionTab::NotAdjacent
                                  : index - 1 == m_current ? QStyleOptionTab::PreviousIsSelected
                                  : index + 1 == m_current ? QStyleOptionTab::NextIsSelected
                                                           : QStyleOptionTab::NotAdjacent;
        painter.drawControl(QStyle::CE_TabBarTabShape, option);
        // Not every style marks a tab under the mouse: the strip does it itself, with a tint of
        // the highlight colour and the caption in that colour.
        const bool hot = index == m_hovered && index != m_current && isEnabled();
        if (hot) {
            QColor tint = palette().color(QPalette::Highlight);
            tint.setAlpha(60);
            painter.fillRect(option.rect.adjusted(2, 1, -2, -2), tint);
        }
        // A style's own tab label leaves margins wider than a 12-pixel cell and would elide.
        painter.drawItemText(option.rect, Qt::AlignCenter, palette(), isEnabled(), option.text,
                             hot ? QPalette::Highlight : QPalette::WindowText);
    };

    // The active tab last, so the styles that draw it larger overlap its neighbours. A tab far
    // from the part to repaint would be clipped away whole: it is not drawn.
    const QRegion dirty = event->region();
    auto wanted = [&](int index) {
        return dirty.intersects(
            QRect(index * TabWidth, 0, TabWidth, height()).adjusted(-TabWidth, 0, TabWidth, 0));
    };
    for (int index = 0; index < TabCount; ++index) {
        if (index != m_current && wanted(index))
            drawTab(index);
    }
    if (isTabIndex(m_current) && wanted(m_current))
        drawTab(m_current);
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
