/*
 * Routes an exception's what() text, read as UTF-8, through Dialogs as an error box offering only
 * OK; the answer is ignored.
 */
#include "platform/errorbox.h"

#include "platform/dialogs.h"

#include <QString>

void showStandardErrorBox(Dialogs& dialogs, QWidget* parent, const std::exception& error)
{
    MessageBoxRequest request;
    request.text = QString::fromUtf8(error.what());
    request.caption = QStringLiteral("Кардолия");
    request.icon = MessageIcon::Error;
    request.buttons = MessageButton::Ok;
    request.defaultButton = MessageButton::Ok;
    dialogs.message(parent, request);
}
