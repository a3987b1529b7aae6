#pragma once

// Ctrl+C (SIGINT) and SIGTERM during a command-line job. The handler only sets a flag; the job
// sees it at its next progress report and stops there the way "Отмена" stops it in the window,
// leaving its files as they were.

#include "store/jobprogress.h"

// Catches SIGINT and SIGTERM while it lives and puts the previous handlers back after. A second
// signal ends the program at once, as it would without the watch.
class InterruptWatch
{
public:
    InterruptWatch();
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    // Whether a signal came since the watch began.
    static bool interrupted();
};

// A job's progress that answers "stop" once a signal has come, and otherwise passes every report
// on to `shown` (the terminal's line), if there is one.
class InterruptibleProgress : public JobProgress
{
public:
    explicit InterruptibleProgress(JobProgress* shown = nullptr) : m_shown(shown) {}
    bool advance(qint64 done, qint64 total) override;

private:
    JobProgress* m_shown;
};
