#pragma once

// How a long job (a page, a print, an export or import, a deletion in a large file, a sync, a
// recognition) tells how far it has come and learns that the user has stopped it. The job knows
// nothing of windows or terminals: the window shows a dialog with a cancel button, the command
// line a line on a terminal, a test a script.

#include <QtGlobal>

#include <exception>

class JobProgress
{
public:
    virtual ~JobProgress() = default;
    // `done` of `total` units (cards, lines, bytes); `total` is 0 when not known. Called often
    // (each card): an implementation decides itself how rarely to draw. False means stop now.
    virtual bool advance(qint64 done, qint64 total) = 0;
};

// Thrown by a job whose progress answered false, once every file it touched is as it was
// before the job (its temporary file removed, nothing renamed, nothing appended).
class JobCancelled : public std::exception
{
public:
    const char* what() const noexcept override { return "job cancelled"; }
};

// Calls `progress` when there is one and throws JobCancelled when it answers false.
inline void reportProgress(JobProgress* progress, qint64 done, qint64 total)
{
    if (progress && !progress->advance(done, total))
        throw JobCancelled();
}
