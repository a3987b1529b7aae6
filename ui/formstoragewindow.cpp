/*
 * Adapts the main window to the settings storage's window interface: it reports and applies the
 * window's outer placement and state, and answers screen queries. An event filter on the window
 * notes each normal place, keeping the one before it, and the last frame margins measured, so a
 * placement read while maximised or hidden still gives the normal outer rectangle. applyPlacement
 * leaves its place pending until the window is framed in its normal state; placeWithFrame, also
 * called from stateChanged, then gives it again with the real frame.
 */
#include "ui/formstoragewindow.h"

#include "ui/tform1.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace {

constexpr Qt::WindowStates OtherThanNormal =
    Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;

} // namespace

FormStorageWindow::FormStorageWindow(TForm1& form) : m_form(form)
{
    // From here on every move, resize, show and state change of the window reaches eventFilter;
    // the destructor removes the filter.
    m_form.installEventFilter(this);
}

FormStorageWindow::~FormStorageWindow()
{
    m_form.removeEventFilter(this);
}

WindowPlacement FormStorageWindow::placement() const
{
    WindowPlacement placement;
    placement.flags = 0;
    const Qt::WindowStates state = m_form.windowState();
    placement.showCmd = state.testFlag(Qt::WindowMinimized)   ? WindowPlacement::Minimized
                        : state.testFlag(Qt::WindowMaximized) ? WindowPlacement::Maximized
                                                              : WindowPlacement::Normal;
    // The client rectangle with the frame around it; a hidden window (closed, or not yet
    // shown) has no frame of its own, and the one it had last is used.
    QRect outer;
    if (!(state & OtherThanNormal))
        outer = m_form.geometry().marginsAdded(frameMargins());
    else if (const NormalPlace* normal = normalPlace())
        outer = normal->outer;
    else
        outer = m_form.normalGeometry().marginsAdded(frameMargins());
    placement.left = outer.left();
    placement.top = outer.top();
    // Right and bottom are one past the last pixel: an outer rectangle at left 100 and 360 wide
    // gives right 460, and applyPlacement takes 460 - 100 = 360 back as the width.
    placement.right = outer.left() + outer.width();
    placement.bottom = outer.top() + outer.height();
    return placement;
}

void FormStorageWindow::applyPlacement(const WindowPlacement& placement)
{
    m_form.m_placeRestored = true;
    const QRect outer(placement.left, placement.top, placement.right - placement.left,
                      placement.bottom - placement.top);
    // The stored outer place stands as the normal one, with a null client rectangle, and the older
    // one is dropped so that normalPlace cannot fall back to it.
    m_normal = NormalPlace{QRect(), outer};
    m_previousNormal.reset();
    // A window not yet shown has no frame: the place is given once more when it has one,
    // so that the window keeps its outer size from run to run.
    m_pending = placement;
    placeWithFrame();
    // With no frame known, the window is still moved and sized now with the last frame seen (none
    // at first, so the client gets the whole outer size); the place stays pending.
    if (m_pending && !(m_form.windowState() & OtherThanNormal))
        place(placement, m_knownFrame);
}

void FormStorageWindow::placeWithFrame()
{
    if (!m_pending || (m_form.windowState() & OtherThanNormal))
        return;
    const QMargins frame = frameMargins();
    if (frame.isNull())
        return;
    const WindowPlacement placement = *m_pending;
    // Cleared before placing, because noteNormalPlace ignores the window while a place is pending
    // and the moves and resizes this place causes should be noted.
    m_pending.reset();
    place(placement, frame);
}

void FormStorageWindow::setState(State state)
{
    // Only the minimised and maximised bits are replaced; full screen and any other state bits
    // stay.
    Qt::WindowStates states = m_form.windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
    if (state == State::Maximized)
        states |= Qt::WindowMaximized;
    else if (state == State::Minimized)
        states |= Qt::WindowMinimized;
    if (states != m_form.windowState())
        m_form.setWindowState(states);
    m_form.update();
}

void FormStorageWindow::minimizeApplication()
{
    const Qt::WindowStates states =
        (m_form.windowState() & ~Qt::WindowMaximized) | Qt::WindowMinimized;
    if (states != m_form.windowState())
        m_form.setWindowState(states);
}

int FormStorageWindow::pixelsPerInch() const
{
    const QScreen* screen = m_form.screen();
    return screen ? int(std::lround(screen->logicalDotsPerInch())) : 96;
}

QSize FormStorageWindow::screenSize() const
{
    const QScreen* screen = m_form.screen();
    return screen ? screen->geometry().size() : QSize();
}

QList<QRect> FormStorageWindow::screens() const
{
    QList<QRect> rects;
    for (const QScreen* screen : QGuiApplication::screens())
        rects << screen->availableGeometry();
    return rects;
}

bool FormStorageWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_form) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            // Kept so that stateChanged can tell a restore that still has the maximised size.
            if (m_form.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
                m_maximisedClient = m_form.geometry();
            noteNormalPlace();
            break;
        case QEvent::Show:
            noteNormalPlace();
            break;
        case QEvent::WindowStateChange:
            stateChanged();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void FormStorageWindow::noteNormalPlace()
{
    // Nothing is noted while a stored place waits: the provisional geometry would replace it.
    if (!m_form.isVisible() || (m_form.windowState() & OtherThanNormal) || m_pending)
        return;
    const NormalPlace now{m_form.geometry(), m_form.geometry().marginsAdded(frameMargins())};
    if (m_normal && m_normal->client == now.client && m_normal->outer == now.outer)
        return;
    // An unchanged place is not pushed, so the previous one stays a different place: a maximised
    // size that arrives before the maximised state is noted as normal, and the true normal place
    // survives as the previous one.
    m_previousNormal = m_normal;
    m_normal = now;
}

const FormStorageWindow::NormalPlace* FormStorageWindow::normalPlace() const
{
    if (!m_normal)
        return nullptr;
    if ((m_form.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) &&
        m_normal->client == m_form.geometry() && m_previousNormal)
        return &*m_previousNormal;
    return &*m_normal;
}

void FormStorageWindow::stateChanged()
{
    if (m_form.windowState() & OtherThanNormal)
        return;
    // Restored, but still of its maximised size: its frame is still the maximised one too,
    // and the place waits for the restored size (the move or resize that brings it).
    if (m_form.geometry() == m_maximisedClient)
        return;
    placeWithFrame();
    noteNormalPlace();
}

void FormStorageWindow::place(const WindowPlacement& placement, const QMargins& frame)
{
    m_form.move(placement.left, placement.top);
    // The move places the frame's corner; the size is the client's, the outer size less the frame:
    // outer 100 to 460 with a frame of 4 on each side gives a width of 352.
    m_form.resize(placement.right - placement.left - frame.left() - frame.right(),
                  placement.bottom - placement.top - frame.top() - frame.bottom());
}

QMargins FormStorageWindow::frameMargins() const
{
    // A hidden window has no frame of its own, so the last one measured is returned.
    if (!m_form.isVisible())
        return m_knownFrame;
    const QRect outer = m_form.frameGeometry();
    const QRect inner = m_form.geometry();
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
                         outer.right() - inner.right(), outer.bottom() - inner.bottom());
    // A null frame is not remembered, so the last non-null one serves hidden windows and
    // applyPlacement.
    if (!frame.isNull())
        m_knownFrame = frame;
    return frame;
}
