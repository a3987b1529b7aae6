#pragma once

#include <exception>

class Dialogs;
class QWidget;

// The standard error box: the failure's text, an error icon, an OK button, caption "Кардолия".
void showStandardErrorBox(Dialogs& dialogs, QWidget* parent, const std::exception& error);

// Runs `handler`; a failure it lets out reaches the standard error box instead of ending the
// program.
template <class Handler> void runGuarded(Dialogs& dialogs, QWidget* parent, Handler&& handler)
{
    try {
        handler();
    } catch (const std::exception& error) {
        showStandardErrorBox(dialogs, parent, error);
    }
}
