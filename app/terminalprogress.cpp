/*
 * Draws a job's progress on one terminal line. The line is redrawn at most once per TickMs unless
 * the job has reached its total, and only when the text changes. finish ends the line, and the
 * destructor calls it, so an abandoned line is still closed.
 */
#include "app/terminalprogress.h"

#include <QTextStream>

#include <algorithm>

TerminalProgress::TerminalProgress(QTextStream& terminal, const QString& label)
    : m_terminal(terminal), m_label(label)
{
    m_clock.start();
}

TerminalProgress::~TerminalProgress()
{
    finish();
}

bool TerminalProgress::advance(qint64 done, qint64 total)
{
    const bool last = total > 0 && done >= total;
    const qint64 now = m_clock.elapsed();
    if (now < m_nextAt && !last)
        return true;
    m_nextAt = now + TickMs;
    // 37 done of 200 shows "Label: 18%"; without a total the bare count is shown.
    const QString text = total > 0 ? QStringLiteral("%1: %2%").arg(m_label).arg(
                                         std::min<qint64>(done, total) * 100 / total)
                                   : QStringLiteral("%1: %2").arg(m_label).arg(done);
    if (text != m_shown) {
        // Back to the line's start and over the text before, which is never longer.
        m_terminal << '\r' << text;
        m_terminal.flush();
        m_shown = text;
    }
    return true;
}

void TerminalProgress::finish()
{
    if (m_shown.isEmpty())
        return;
    m_terminal << '\n';
    m_terminal.flush();
    m_shown.clear();
}
