#pragma once

// Plays the part of the user in front of the real modal windows: each step answers the next modal
// window that comes up. A window no step expects is closed, so that the test fails instead of
// hanging.

#include <QApplication>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <functional>

class ModalScript : public QObject
{
public:
    using Step = std::function<void(QWidget*)>;

    explicit ModalScript(QList<Step> steps) : m_steps(std::move(steps))
    {
        connect(&m_timer, &QTimer::timeout, this, &ModalScript::answerModal);
        m_timer.start(10);
    }
    qsizetype stepsLeft() const { return m_steps.size(); }

private:
    void answerModal()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (m_steps.isEmpty()) {
            modal->close();
            return;
        }
        m_steps.takeFirst()(modal);
    }

    QList<Step> m_steps;
    QTimer m_timer;
};
