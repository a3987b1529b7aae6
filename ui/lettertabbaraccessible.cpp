/*
 * Makes the letter tab strip readable to assistive technologies: a factory installed once gives
 * each LetterTabBar a page-tab-list interface, which makes one page-tab child per tab on first
 * request and deletes them with itself. Each tab reports its caption as its name, its screen
 * rectangle, its selected, hovered, disabled and invisible state, and a press action that arrives
 * as a left click. notifyAccessibleTab lets the strip report a change to one tab by its index.
 */
#include "ui/lettertabbaraccessible.h"

#include "ui/lettertabbar.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointer>

#include <array>

namespace {

// One tab as an accessible object with no QObject of its own; it reads the strip at each call, so
// its caption and state follow the strip without being stored.
class LetterTabAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    LetterTabAccessible(LetterTabBar* bar, int index) : m_bar(bar), m_index(index) {}

    // The strip is held by a QPointer: once it is destroyed the tab is invalid and the queries
    // that read it answer empty.
    bool isValid() const override { return !m_bar.isNull(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_bar ? m_bar->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override
    {
        return QAccessible::queryAccessibleInterface(m_bar.data());
    }
    QAccessibleInterface* child(int /*index*/) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface* /*child*/) const override { return -1; }
    QAccessibleInterface* childAt(int /*x*/, int /*y*/) const override { return nullptr; }

    QString text(QAccessible::Text type) const override
    {
        // Only the name is given, the tab's caption, which may be empty.
        return type == QAccessible::Name && m_bar ? m_bar->caption(m_index) : QString();
    }
    void setText(QAccessible::Text /*type*/, const QString& /*text*/) override {}
    QRect rect() const override
    {
        if (!m_bar)
            return QRect();
        const QRect local = m_bar->tabRect(m_index);
        return QRect(m_bar->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!m_bar)
            return state;
        state.selectable = true;
        state.selected = m_bar->currentIndex() == m_index;
        state.hotTracked = m_bar->hoveredIndex() == m_index;
        state.disabled = !m_bar->isEnabled();
        state.invisible = !m_bar->isVisible();
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    QStringList keyBindingsForAction(const QString& /*name*/) const override { return {}; }
    void doAction(const QString& name) override
    {
        if (name != pressAction() || !m_bar)
            return;
        // Goes the way of a click, so the program sees the same press and change.
        const QPointF centre = m_bar->tabRect(m_index).center();
        // Only a press is sent, synchronously: LetterTabBar picks its tab on the press, so pressed
        // and currentChanged are emitted just as for a click at the tab's centre.
        QMouseEvent press(QEvent::MouseButtonPress, centre, m_bar->mapToGlobal(centre),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_bar.data(), &press);
    }

private:
    QPointer<LetterTabBar> m_bar;
    int m_index;
};

class LetterTabBarAccessible : public QAccessibleWidget
{
public:
    explicit LetterTabBarAccessible(LetterTabBar* bar)
        : QAccessibleWidget(bar, QAccessible::PageTabList)
    {
    }
    // Deletes the tab interfaces this one registered; slots still 0 were never made.
    ~LetterTabBarAccessible() override
    {
        for (QAccessible::Id id : m_children) {
            if (id != 0)
                QAccessible::deleteAccessibleInterface(id);
        }
    }

    int childCount() const override { return LetterTabBar::TabCount; }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= LetterTabBar::TabCount)
            return nullptr;
        // A reference into the mutable array, so the id of a tab made here is kept for later calls
        // although child is const.
        QAccessible::Id& id = m_children[index];
        if (id == 0) {
            auto* tab = new LetterTabAccessible(static_cast<LetterTabBar*>(widget()), index);
            id = QAccessible::registerAccessibleInterface(tab);
        }
        return QAccessible::accessibleInterface(id);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        for (int index = 0; index < LetterTabBar::TabCount; ++index) {
            // Tabs not yet made cannot match, as their slots hold 0.
            if (m_children[index] != 0 &&
                QAccessible::accessibleInterface(m_children[index]) == child)
                return index;
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        auto* bar = static_cast<LetterTabBar*>(widget());
        // tabAt gives -1 for a point outside every tab, and child turns -1 into nullptr.
        return child(bar->tabAt(bar->mapFromGlobal(QPoint(x, y))));
    }

private:
    // Child interfaces are made when first asked for and live as long as this one.
    mutable std::array<QAccessible::Id, LetterTabBar::TabCount> m_children{};
};

QAccessibleInterface* letterTabBarFactory(const QString& className, QObject* object)
{
    // Returning nullptr for any other class leaves it to other factories and Qt's own interfaces.
    if (className == QLatin1String("LetterTabBar") && object && object->isWidgetType())
        return new LetterTabBarAccessible(static_cast<LetterTabBar*>(object));
    return nullptr;
}

} // namespace

void installLetterTabBarAccessibility()
{
    // A function-local static: the factory is installed on the first call only, however many
    // strips are made.
    static const bool installed = [] {
        QAccessible::installFactory(&letterTabBarFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void notifyAccessibleTab(LetterTabBar* bar, int index, QAccessible::Event type)
{
    QAccessibleEvent event(bar, type);
    // The child index names the tab, so a caption change of tab 19 is reported on child 19 rather
    // than on the whole strip.
    event.setChild(index);
    QAccessible::updateAccessibility(&event);
}
