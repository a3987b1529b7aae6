#include "platform/desktop.h"

#include <QDesktopServices>
#include <QGuiApplication>

#if defined(KARDOLIA_HAVE_XKB) && QT_CONFIG(xcb)
#define KARDOLIA_USE_XKB 1
// Xlib defines macros (None, Bool, Status, ...) that clash with Qt, so it comes after Qt.
#include <X11/XKBlib.h>
#endif

bool SystemDesktop::openUrl(const QUrl& url)
{
    // False when no launcher (xdg-open or a known browser) is there; what the launcher then
    // does is the desktop's own business.
    return QDesktopServices::openUrl(url);
}

#ifdef KARDOLIA_USE_XKB
namespace {

bool isGroupOf(KeyboardLayout layout, const QString& groupName)
{
    switch (layout) {
    case KeyboardLayout::Russian:
        return groupName.startsWith(QLatin1String("Russian"));
    case KeyboardLayout::UsEnglish:
        // "English (US)", and its variants such as "English (US, intl., with dead keys)".
        return groupName.startsWith(QLatin1String("English (US"));
    }
    return false;
}

// The XKB group of `layout`, or -1 when the keyboard has none.
int findGroup(Display* display, KeyboardLayout layout)
{
    XkbDescPtr keyboard = XkbAllocKeyboard();
    if (!keyboard)
        return -1;
    int found = -1;
    if (XkbGetNames(display, XkbGroupNamesMask, keyboard) == Success && keyboard->names) {
        for (int group = 0; group < XkbNumKbdGroups && found < 0; ++group) {
            const Atom atom = keyboard->names->groups[group];
            if (atom == None)
                continue;
            char* name = XGetAtomName(display, atom);
            if (!name)
                continue;
            if (isGroupOf(layout, QString::fromUtf8(name)))
                found = group;
            XFree(name);
        }
    }
    XkbFreeKeyboard(keyboard, 0, True);
    return found;
}

} // namespace
#endif

void SystemDesktop::activateKeyboardLayout([[maybe_unused]] KeyboardLayout layout)
{
#ifdef KARDOLIA_USE_XKB
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !qGuiApp)
        return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return;
    const int group = findGroup(display, layout);
    if (group < 0)
        return;
    XkbLockGroup(display, XkbUseCoreKbd, static_cast<unsigned int>(group));
    XFlush(display);
#endif
}

bool isVCardFileName(const QString& fileName)
{
    return fileName.endsWith(QLatin1String(".vcf"), Qt::CaseInsensitive) ||
           fileName.endsWith(QLatin1String(".vcard"), Qt::CaseInsensitive);
}

QUrl mailUrl(const QString& address, const QString& subject)
{
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    // Taken as plain text: a '?', '#' or '%' in the address is encoded, so it stays the address.
    url.setPath(address, QUrl::DecodedMode);
    url.setQuery(QStringLiteral("Subject=") + QString::fromLatin1(QUrl::toPercentEncoding(subject)),
                 QUrl::StrictMode);
    return url;
}
