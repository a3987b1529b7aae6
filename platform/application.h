#pragma once

#include <QApplication>

class Dialogs;

// The application object: a failure that escapes an event handler is shown in the standard
// error box and the message loop goes on.
class Application : public QApplication
{
public:
    Application(int& argc, char** argv);
    void setDialogs(Dialogs* dialogs) { m_dialogs = dialogs; }
    bool notify(QObject* receiver, QEvent* event) override;

private:
    Dialogs* m_dialogs = nullptr;
};
