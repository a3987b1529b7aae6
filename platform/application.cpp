#include "platform/application.h"

#include "platform/errorbox.h"

#include <QtDebug>

#include <exception>

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event)
{
    // A handler that fails is reported and the event counts as unhandled; the loop goes on.
    try {
        return QApplication::notify(receiver, event);
    } catch (const JobCancelled&) {
        // Stopped by the user; its files are as they were.
    } catch (const std::exception& error) {
        if (m_dialogs)
            showStandardErrorBox(*m_dialogs, activeWindow(), error);
        else
            qWarning("%s", error.what());
    }
    return false;
}
