#include "app/program.h"

#include "app/commandline.h"
#include "platform/application.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "platform/fontchoice.h"
#include "ui/tform1.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTextStream>
#include <QTranslator>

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
            return runCommand(command, out, err);
        }
        cardFile = command.cardFile;
        offeredVCard = command.vcardFile;
    }

    Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kardolia"));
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
