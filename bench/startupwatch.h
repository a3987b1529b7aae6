#pragma once

// What the start-up probes share: the moment a widget is first painted, the process's peak
// resident memory, and a quick exit that leaves the tear-down out of the measurement.

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace startupwatch {

// Calls `then` once, from the event loop, after the widget's first paint since this call; by
// then the painted contents have been flushed to the screen.
inline void afterNextPaint(QWidget* widget, std::function<void()> then)
{
    class Watch : public QObject
    {
    public:
        Watch(QWidget* widget, std::function<void()> then)
            : QObject(widget), m_then(std::move(then))
        {
            widget->installEventFilter(this);
        }
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Paint && !m_seen) {
                m_seen = true;
                watched->removeEventFilter(this);
                QTimer::singleShot(0, watched, m_then);
            }
            return false;
        }

    private:
        std::function<void()> m_then;
        bool m_seen = false;
    };
    new Watch(widget, std::move(then));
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

// Ends the process at once: what is measured is the way to the first picture, not the tear-down.
[[noreturn]] inline void finish()
{
    std::fflush(stdout);
    std::_Exit(0);
}

} // namespace startupwatch
