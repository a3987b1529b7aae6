#pragma once

#include "store/jobprogress.h"

#include <exception>

class Dialogs;
class QWidget;

// The standard error box: the failure's text, an error icon, an OK button, caption "Кардолия".
void showStandardErrorBox(Dialogs& dialogs, QWidget* parent, const std::exception& error);

// Runs `handler`; a failure it lets out reaches the standard error box instead of ending the
// program. A job the user cancelled has left its files as they were and needs no word.
template <class Handler> void runGuarded(Dialogs& dialogs, QWidget* parent, Handler&& handler)
{
    try {
        handler();
    } catch (const JobCancelled&) {
    } catch (const std::exception& error) {
        showStandardErrorBox(dialogs, parent, error);
    }
}
