#include "app/program.h"

#include "app/commandline.h"
#include "platform/application.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "platform/fontchoice.h"
#include "ui/tform1.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QList>
#include <QLocale>
#include <QTextStream>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include <unistd.h>

namespace {

// What the program says when the window cannot reach a display.
QString noDisplayMessage()
{
    const QString display = qEnvironmentVariable("DISPLAY");
    const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
    QString where;
    if (display.isEmpty() && wayland.isEmpty())
        where = QStringLiteral("переменные DISPLAY и WAYLAND_DISPLAY не заданы");
    else
        where = QStringLiteral("не удалось подключиться к дисплею «%1»")
                    .arg(display.isEmpty() ? wayland : display);
    return QStringLiteral("kardolia: окну программы нужен графический сеанс (%1).\n"
                          "Запустите программу в графическом сеансе; экспорт и импорт vCard "
                          "работают и без него (kardolia --help).\n")
        .arg(where);
}

// While the application connects to the display, a failure there is Qt's fatal error (with
// advice to reinstall, then an abort). Its messages are held back; a fatal one ends the program
// with our own message and exit code 1 instead.
class DisplayConnection
{
public:
    DisplayConnection() { s_previous = qInstallMessageHandler(&DisplayConnection::handle); }
    ~DisplayConnection()
    {
        qInstallMessageHandler(s_previous);
        // A warning that did not stop the start-up is still worth reading.
        for (const Held& held : s_held)
            s_previous(held.type, QMessageLogContext(), held.text);
        s_held.clear();
    }
    DisplayConnection(const DisplayConnection&) = delete;
    DisplayConnection& operator=(const DisplayConnection&) = delete;

private:
    struct Held
    {
        QtMsgType type;
        QString text;
    };

    static void handle(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        if (type != QtFatalMsg) {
            s_held.append({type, text});
            return;
        }
        QTextStream(stderr) << noDisplayMessage();
        std::fflush(stderr);
        std::_Exit(ExitFileFailure);
    }

    static inline QtMessageHandler s_previous = nullptr;
    static inline QList<Held> s_held;
};

} // namespace

int runProgram(int argc, char** argv, const std::function<void(TForm1&)>& windowShown)
{
    // The command line first, without a display: an export or import ends here.
    QString cardFile;
    QString offeredVCard;
    {
        QCoreApplication core(argc, argv);
        const CommandLine command = parseCommandLine(QCoreApplication::arguments());
        if (command.action != CommandLine::Action::Window) {
            QTextStream out(stdout);
            QTextStream err(stderr);
            return runCommand(command, out, err, ::isatty(STDERR_FILENO) == 1);
        }
        cardFile = command.cardFile;
        offeredVCard = command.vcardFile;
    }

    // The names the desktop matches the window with to its launcher and icon: the desktop
    // file's name, and the window class the application name gives (its StartupWMClass).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.kardolia.Kardolia"));
    QCoreApplication::setApplicationName(QStringLiteral("kardolia"));
    std::optional<DisplayConnection> connecting(std::in_place);
    Application app(argc, argv);
    connecting.reset();
    // No display name: the platform would add it to every window title, and the titles are
    // the program's own ("Ostrel Кардолия  v1.30", "Внимание!", …).

    // Qt's own dialogs speak Russian like the rest of the program.
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);
    fontchoice::installSubstitutions();

    QtDialogs dialogs;
    SystemDesktop desktop;
    app.setDialogs(&dialogs);

    TForm1 form(dialogs, desktop);
    form.setStartupCardFile(cardFile);
    form.FormCreate();
    form.show();
    if (windowShown)
        windowShown(form);
    if (!offeredVCard.isEmpty())
        form.offerVCardImport(offeredVCard);
    return QApplication::exec();
}
