#pragma once

// A command-line job's progress on a terminal: one line rewritten in place, at most ten times a
// second, ended once the job is over. Nothing is written anywhere else: standard error that is
// a pipe or a file keeps only the command's messages.

#include "store/jobprogress.h"

#include <QElapsedTimer>
#include <QString>

class QTextStream;

class TerminalProgress : public JobProgress
{
public:
    static constexpr qint64 TickMs = 100;

    TerminalProgress(QTextStream& terminal, const QString& label);
    ~TerminalProgress() override;
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;

    bool advance(qint64 done, qint64 total) override;
    // Ends the line, so what follows starts on a line of its own.
    void finish();

private:
    QTextStream& m_terminal;
    QString m_label;
    QElapsedTimer m_clock;
    qint64 m_nextAt = 0;
    QString m_shown;
};
