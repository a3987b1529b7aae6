#pragma once

// What the start-up probes share: the moment a widget is first painted, the process's peak
// resident memory, and a quick exit that leaves the tear-down out of the measurement.

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace startupwatch {

// Calls `then` once, right after the first picture of `window` that painted `widget` (after
// this call) has been flushed to the screen: nothing the window does afterwards is counted.
// The window must be shown.
inline void afterPaintedOnScreen(QWidget* window, QWidget* widget, std::function<void()> then)
{
    // Notes that the widget was painted.
    class PaintSeen : public QObject
    {
    public:
        explicit PaintSeen(QWidget* widget) : QObject(widget) { widget->installEventFilter(this); }
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                seen = true;
            return false;
        }
        bool seen = false;
    };
    // Delivers the window's repaints itself (paint and flush happen within them: an expose of
    // the platform window, an update request posted to the top-level widget), then looks
    // whether the widget was among what they painted.
    class Flushed : public QObject
    {
    public:
        Flushed(QWidget* window, PaintSeen* paint, std::function<void()> then)
            : QObject(window), m_paint(paint), m_then(std::move(then))
        {
            window->installEventFilter(this);
            window->windowHandle()->installEventFilter(this);
        }
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (m_done ||
                (event->type() != QEvent::Expose && event->type() != QEvent::UpdateRequest))
                return false;
            watched->event(event);
            if (m_paint->seen) {
                m_done = true;
                m_then();
            }
            return true;
        }

    private:
        PaintSeen* m_paint;
        std::function<void()> m_then;
        bool m_done = false;
    };
    new Flushed(window, new PaintSeen(widget), std::move(then));
}

// VmHWM of /proc/self/status: the peak resident set of the process so far, in KiB.
inline long peakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith("VmHWM:"))
            return std::strtol(line.constData() + 6, nullptr, 10);
    }
    return -1;
}

// Removes `option` from the command line; true when it was there.
inline bool takeOption(int& argc, char** argv, const char* option)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], option) == 0) {
            for (int j = i; j < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            return true;
        }
    }
    return false;
}

// Removes `option` and the value after it from the command line; the value, or an empty string.
inline QString takeValue(int& argc, char** argv, const char* option)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], option) == 0) {
            const QString value = QString::fromLocal8Bit(argv[i + 1]);
            for (int j = i; j + 1 < argc; ++j)
                argv[j] = argv[j + 2];
            argc -= 2;
            return value;
        }
    }
    return QString();
}

// Ends the process at once: what is measured is the way to the first picture, not the tear-down.
[[noreturn]] inline void finish()
{
    std::fflush(stdout);
    std::_Exit(0);
}

} // namespace startupwatch
