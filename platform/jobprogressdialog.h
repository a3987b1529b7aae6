#pragma once

// The window's side of a long job: nothing for its first half second, then a modal dialog with a
// bar and "Отмена". The job runs on the window's thread (the card file, the temporary files and
// the printer's painter all live there); now and then it lets the window handle its events, so
// the window repaints and the dialog answers, but never more often than every few tens of
// milliseconds, so the job touches no widget per card.

#include "platform/dialogs.h"
#include "store/jobprogress.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QDialog;
class QProgressBar;
class QWidget;

class JobProgressDialog : public QObject, public JobProgress
{
public:
    // The dialog comes up only once the job has run this long.
    static constexpr qint64 ShowAfterMs = 500;
    // The least time between two looks at the window's events (and updates of the bar).
    static constexpr qint64 TickMs = 40;

    JobProgressDialog(QWidget* parent, const ProgressRequest& request);
    ~JobProgressDialog() override;
    JobProgressDialog(const JobProgressDialog&) = delete;
    JobProgressDialog& operator=(const JobProgressDialog&) = delete;

    bool advance(qint64 done, qint64 total) override;

protected:
    // Closing the window while the job runs stops the job instead.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showDialog();
    void updateBar(qint64 done, qint64 total);

    QPointer<QWidget> m_window;
    ProgressRequest m_request;
    QElapsedTimer m_clock;
    qint64 m_nextTick = 0;
    bool m_cancelled = false;
    std::unique_ptr<QDialog> m_dialog;
    QProgressBar* m_bar = nullptr;
};
