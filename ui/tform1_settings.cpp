// Settings: the card's design look, the settings component and its moments, the start-up mode
// items, and the saves on resizing and mouse movement.

#include "ui/tform1.h"

#include "appearance/cardlook.h"
#include "appearance/label3d.h"
#include "platform/maillabel.h"
#include "session/cardtext.h"
#include "settings/storage.h"
#include "ui/cardlistview.h"
#include "ui/formstoragewindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShowEvent>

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
        setEditorFont(int(i), editorFonts[i]);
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
    // The editors are built on first use: their fonts are kept and saved until then.
    for (int i = 0; i < int(m_editors.size()); ++i) {
        props << StoredProperty::fontEntry(
            QLatin1String(CardEditorFields[std::size_t(i)].editorName) + QStringLiteral(".Font"),
            [this, i] { return editorFont(i); },
            [this, i](const TFont& value) { setEditorFont(i, value); });
    }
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
