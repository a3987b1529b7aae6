#include "platform/jobprogressdialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace {

// The bar's own range: a count of cards or bytes may not fit in an int.
constexpr int BarSteps = 1000;

} // namespace

JobProgressDialog::JobProgressDialog(QWidget* parent, const ProgressRequest& request)
    : m_window(parent ? parent->window() : nullptr), m_request(request)
{
    m_clock.start();
    if (m_window)
        m_window->installEventFilter(this);
}

JobProgressDialog::~JobProgressDialog()
{
    if (m_window)
        m_window->removeEventFilter(this);
}

bool JobProgressDialog::advance(qint64 done, qint64 total)
{
    if (m_cancelled)
        return false;
    const qint64 now = m_clock.elapsed();
    if (now < m_nextTick)
        return true;
    m_nextTick = now + TickMs;
    if (!m_dialog && now >= ShowAfterMs)
        showDialog();
    if (m_dialog)
        updateBar(done, total);
    // Until the dialog is up, clicks and keys wait for the job's end; with it up, it is modal,
    // so only the dialog takes them.
    QCoreApplication::processEvents(m_dialog ? QEventLoop::AllEvents
                                             : QEventLoop::ExcludeUserInputEvents);
    return !m_cancelled;
}

bool JobProgressDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Close) {
        event->ignore();
        m_cancelled = true;
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void JobProgressDialog::showDialog()
{
    m_dialog = std::make_unique<QDialog>(m_window);
    m_dialog->setObjectName(QStringLiteral("JobProgressDialog"));
    m_dialog->setWindowTitle(m_request.caption);
    m_dialog->setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(m_dialog.get());
    auto* text = new QLabel(m_request.text, m_dialog.get());
    text->setObjectName(QStringLiteral("JobProgressText"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    layout->addWidget(text);
    m_bar = new QProgressBar(m_dialog.get());
    m_bar->setObjectName(QStringLiteral("JobProgressBar"));
    layout->addWidget(m_bar);
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), m_dialog.get());
    cancel->setObjectName(QStringLiteral("JobProgressCancel"));
    layout->addWidget(cancel, 0, Qt::AlignRight);
    // The button, Escape and the dialog's close button all stop the job.
    connect(cancel, &QPushButton::clicked, m_dialog.get(), &QDialog::reject);
    connect(m_dialog.get(), &QDialog::rejected, this, [this] { m_cancelled = true; });
    m_dialog->setMinimumWidth(360);
    m_dialog->show();
}

void JobProgressDialog::updateBar(qint64 done, qint64 total)
{
    if (total <= 0) {
        m_bar->setRange(0, 0); // how much is left is not known
        return;
    }
    m_bar->setRange(0, BarSteps);
    m_bar->setValue(int(std::clamp<qint64>(done, 0, total) * BarSteps / total));
}
