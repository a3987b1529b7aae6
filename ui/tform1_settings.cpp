// Settings: the card's design look, the settings component and its moments, the start-up mode
// items, and the saves on resizing and mouse movement.

#include "ui/tform1.h"

#include "appearance/cardlook.h"
#include "appearance/label3d.h"
#include "platform/maillabel.h"
#include "settings/storage.h"
#include "ui/cardlistview.h"

#include <QAction>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QShowEvent>

#include <cmath>
#include <optional>

namespace {

const TColor CardColor{15852214};
const TColor WindowText = TColor::system(TColor::WindowTextIndex);

TFont designFont(int charset, TColor color, int height, const QString& name, int style = 0)
{
    TFont font;
    font.charset = charset;
    font.color = color;
    font.height = height;
    font.name = name;
    font.pitch = FontPitch::Default;
    font.style = style;
    return font;
}

} // namespace

// The main window as the settings component sees it.
//
// It keeps the window's normal place itself: a window manager that maximises a window may give
// it the maximised size before it tells the new state, so that Qt's normal geometry of the
// window is then the maximised one; and a window started maximised has never been framed in its
// normal state, so its normal place is the stored one until it is restored.
class FormStorageWindow : public QObject, public StorageWindow
{
public:
    explicit FormStorageWindow(TForm1& form) : m_form(form) { m_form.installEventFilter(this); }
    ~FormStorageWindow() override { m_form.removeEventFilter(this); }

    WindowPlacement placement() const override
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
        placement.right = outer.left() + outer.width();
        placement.bottom = outer.top() + outer.height();
        return placement;
    }

    void applyPlacement(const WindowPlacement& placement) override
    {
        m_form.m_placeRestored = true;
        const QRect outer(placement.left, placement.top, placement.right - placement.left,
                          placement.bottom - placement.top);
        m_normal = NormalPlace{QRect(), outer};
        m_previousNormal.reset();
        // A window not yet shown has no frame: the place is given once more when it has one,
        // so that the window keeps its outer size from run to run.
        m_pending = placement;
        placeWithFrame();
        if (m_pending && !(m_form.windowState() & OtherThanNormal))
            place(placement, m_knownFrame);
    }

    // Gives a pending place again once the window has its frame, in its normal state: a
    // maximised window gets it when it is restored.
    void placeWithFrame()
    {
        if (!m_pending || (m_form.windowState() & OtherThanNormal))
            return;
        const QMargins frame = frameMargins();
        if (frame.isNull())
            return;
        const WindowPlacement placement = *m_pending;
        m_pending.reset();
        place(placement, frame);
    }

    void setState(State state) override
    {
        Qt::WindowStates states =
            m_form.windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
        if (state == State::Maximized)
            states |= Qt::WindowMaximized;
        else if (state == State::Minimized)
            states |= Qt::WindowMinimized;
        if (states != m_form.windowState())
            m_form.setWindowState(states);
        m_form.update();
    }

    void minimizeApplication() override
    {
        const Qt::WindowStates states =
            (m_form.windowState() & ~Qt::WindowMaximized) | Qt::WindowMinimized;
        if (states != m_form.windowState())
            m_form.setWindowState(states);
    }

    bool resizable() const override { return true; }

    int pixelsPerInch() const override
    {
        const QScreen* screen = m_form.screen();
        return screen ? int(std::lround(screen->logicalDotsPerInch())) : 96;
    }

    QSize screenSize() const override
    {
        const QScreen* screen = m_form.screen();
        return screen ? screen->geometry().size() : QSize();
    }

    QList<QRect> screens() const override
    {
        QList<QRect> rects;
        for (const QScreen* screen : QGuiApplication::screens())
            rects << screen->availableGeometry();
        return rects;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &m_form) {
            switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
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

private:
    static constexpr Qt::WindowStates OtherThanNormal =
        Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;

    // The client rectangle (null while unknown) and the framed one.
    struct NormalPlace
    {
        QRect client;
        QRect outer;
    };

    void noteNormalPlace()
    {
        if (!m_form.isVisible() || (m_form.windowState() & OtherThanNormal) || m_pending)
            return;
        const NormalPlace now{m_form.geometry(), m_form.geometry().marginsAdded(frameMargins())};
        if (m_normal && m_normal->client == now.client && m_normal->outer == now.outer)
            return;
        m_previousNormal = m_normal;
        m_normal = now;
    }

    // The normal place, also while maximised: then the last one noted that is not where the
    // window is now, as the maximised size may have come before the state and been noted.
    const NormalPlace* normalPlace() const
    {
        if (!m_normal)
            return nullptr;
        if ((m_form.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) &&
            m_normal->client == m_form.geometry() && m_previousNormal)
            return &*m_previousNormal;
        return &*m_normal;
    }

    void stateChanged()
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

    void place(const WindowPlacement& placement, const QMargins& frame)
    {
        m_form.move(placement.left, placement.top);
        m_form.resize(placement.right - placement.left - frame.left() - frame.right(),
                      placement.bottom - placement.top - frame.top() - frame.bottom());
    }

    QMargins frameMargins() const
    {
        if (!m_form.isVisible())
            return m_knownFrame;
        const QRect outer = m_form.frameGeometry();
        const QRect inner = m_form.geometry();
        const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
                             outer.right() - inner.right(), outer.bottom() - inner.bottom());
        if (!frame.isNull())
            m_knownFrame = frame;
        return frame;
    }

    TForm1& m_form;
    std::optional<WindowPlacement> m_pending;
    std::optional<NormalPlace> m_normal;
    std::optional<NormalPlace> m_previousNormal;
    QRect m_maximisedClient;
    mutable QMargins m_knownFrame;
};

void TForm1::applyDesignLook()
{
    using cardlook::setColor;
    using cardlook::setFont;
    const QString courier = QStringLiteral("Courier New Cyr");
    const QString times = QStringLiteral("Times New Roman Cyr");
    const QString sansSerif = QStringLiteral("MS Sans Serif");
    const TColor navy{8388608};
    const TColor purple{8388736};
    const TColor black{0};

    setFont(m_cardList, designFont(1, WindowText, -11, sansSerif));
    setColor(m_lowerPanel, TColor::system(TColor::ButtonFaceIndex));
    setColor(m_cardPanel, CardColor);
    for (QWidget* line : m_lines)
        setColor(line, CardColor);

    const std::array<TFont, 9> lineFonts{
        designFont(204, navy, -13, courier, FontBold),
        designFont(204, purple, -21, times, FontBold),
        designFont(204, purple, -19, times, FontBold),
        designFont(204, WindowText, -13, QStringLiteral("Arial")),
        designFont(204, black, -11, courier),
        designFont(1, black, -11, courier),
        designFont(1, black, -11, courier, FontItalic),
        designFont(1, black, -11, courier),
        designFont(1, TColor{16711680}, -11, sansSerif, FontUnderline),
    };
    const std::array<TFont, 9> editorFonts{
        lineFonts[0],
        lineFonts[1],
        lineFonts[2],
        designFont(204, black, -13, QStringLiteral("Arial")),
        designFont(204, WindowText, -11, courier),
        designFont(204, WindowText, -11, courier),
        designFont(204, WindowText, -11, courier),
        designFont(204, WindowText, -11, courier),
        designFont(204, WindowText, -11, courier),
    };
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        setFont(m_lines[i], lineFonts[i]);
        setFont(m_editors[i], editorFonts[i]);
    }
    m_mailLine->setActiveColor(TColor{255}.toQColor());
    // Card texts are shown as they are: an "&" in a name is not an access key.
    m_surnameLine->setShowAccelChar(false);
    m_givenNamesLine->setShowAccelChar(false);
}

void TForm1::createStorage()
{
    applyDesignLook();
    m_storageWindow = std::make_unique<FormStorageWindow>(*this);
    m_storage = std::make_unique<Storage>(*m_storageWindow, Storage::defaultFileName());

    QList<StoredProperty> props;
    auto mark = [&](QAction* item) {
        props << StoredProperty::markEntry(
            item->objectName() + QStringLiteral(".Checked"), [item] { return item->isChecked(); },
            [item](bool checked) { item->setChecked(checked); });
    };
    auto color = [&](QWidget* control) {
        props << StoredProperty::colorEntry(
            control->objectName() + QStringLiteral(".Color"),
            [control] { return cardlook::color(control); },
            [control](TColor value) { cardlook::setColor(control, value); });
    };
    auto font = [&](QWidget* control) {
        props << StoredProperty::fontEntry(
            control->objectName() + QStringLiteral(".Font"),
            [control] { return cardlook::font(control); },
            [control](const TFont& value) { cardlook::setFont(control, value); });
    };
    auto shades = [&](TmyLabel3d* label) {
        props << StoredProperty::colorEntry(
            label->objectName() + QStringLiteral(".AShadeLeftTop"),
            [label] { return label->AShadeLeftTop(); },
            [label](TColor value) { label->setAShadeLeftTop(value); });
        props << StoredProperty::colorEntry(
            label->objectName() + QStringLiteral(".AShadeRightBottom"),
            [label] { return label->AShadeRightBottom(); },
            [label](TColor value) { label->setAShadeRightBottom(value); });
    };

    for (QAction* item : m_startupActions)
        mark(item);
    font(m_cardList);
    color(m_lowerPanel);
    color(m_cardPanel);
    for (QWidget* line : m_lines)
        color(line);
    font(m_lines[0]);
    font(m_surnameLine);
    shades(m_surnameLine);
    font(m_givenNamesLine);
    shades(m_givenNamesLine);
    for (std::size_t i = 3; i < m_lines.size(); ++i)
        font(m_lines[i]);
    MailLabel* mail = m_mailLine;
    props << StoredProperty::colorEntry(
        QStringLiteral("L9.ActiveColor"),
        [mail] { return TColor::fromQColor(mail->activeColor()); },
        [mail](TColor value) { mail->setActiveColor(value.toQColor()); });
    // The birth-date editor's font is kept too, so that it matches its line after a restart.
    for (QWidget* editor : m_editors)
        font(editor);
    m_storage->setStoredProps(props);

    // Every mouse movement over the window's own surface saves.
    setMouseTracking(true);
}

void TForm1::destroyStorage()
{
    if (!m_storage)
        return;
    guarded([&] { m_storage->windowDestroying(); });
    // The destroy handler N7Click: the placement is kept on the next start, and the close it
    // asks for saves once more.
    m_storage->setOptions(fpState | fpPosition);
    guarded([&] { m_storage->windowClosing(); });
}

void TForm1::settingsFirstShown()
{
    if (!m_storage)
        return;
    static_cast<FormStorageWindow&>(*m_storageWindow).placeWithFrame();
    m_storage->windowShown();
}

void TForm1::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    settingsPlaceWithFrame();
    // Until the window is first on screen its size is not final (the stored place is given once
    // more when the frame is known), and every save is a synced write: one save right after the
    // first picture stands for the resizes of the start.
    if (!m_firstPaintSeen) {
        m_resizeSaveWaiting = true;
        return;
    }
    FormResize();
}

void TForm1::settingsPlaceWithFrame()
{
    if (m_storageWindow)
        static_cast<FormStorageWindow&>(*m_storageWindow).placeWithFrame();
}

void TForm1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (event->spontaneous() || m_settingsShown)
        return;
    m_settingsShown = true;
    settingsFirstShown();
}

void TForm1::mouseMoveEvent(QMouseEvent* event)
{
    QMainWindow::mouseMoveEvent(event);
    FormMouseMove();
}

void TForm1::FormResize()
{
    saveSettingsQuietly();
}

void TForm1::FormMouseMove()
{
    saveSettingsQuietly();
}

void TForm1::saveSettingsQuietly()
{
    if (!m_storage)
        return;
    try {
        m_storage->SaveSettings();
        m_settingsFailureShown = false;
    } catch (const std::exception& error) {
        // Not once per mouse movement: the box would come back at every move.
        if (!m_settingsFailureShown) {
            m_settingsFailureShown = true;
            showStandardErrorBox(m_dialogs, this, error);
        }
    }
}

void TForm1::N8Click()
{
    m_startupActions[0]->setChecked(true);
    m_storage->SaveSettings();
}

void TForm1::N9Click()
{
    m_startupActions[1]->setChecked(true);
    m_storage->SaveSettings();
}

void TForm1::N10Click()
{
    m_startupActions[2]->setChecked(true);
    m_storage->SaveSettings();
}

void TForm1::N13Click()
{
    m_startupActions[3]->setChecked(true);
    m_storage->SaveSettings();
}
