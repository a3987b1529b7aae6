#include "platform/application.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "ui/tform1.h"

#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

// The card's fonts carry the names of the Windows fonts; these are their metric twins here.
void installFontSubstitutions()
{
    const QString serif = QStringLiteral("Liberation Serif");
    const QString sans = QStringLiteral("Liberation Sans");
    const QString mono = QStringLiteral("Liberation Mono");
    QFont::insertSubstitution(QStringLiteral("Times New Roman Cyr"), serif);
    QFont::insertSubstitution(QStringLiteral("Times New Roman"), serif);
    QFont::insertSubstitution(QStringLiteral("Courier New Cyr"), mono);
    QFont::insertSubstitution(QStringLiteral("Courier New"), mono);
    QFont::insertSubstitution(QStringLiteral("Arial Cyr"), sans);
    QFont::insertSubstitution(QStringLiteral("Arial"), sans);
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), sans);
}

} // namespace

int main(int argc, char** argv)
{
    Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kardolia"));
    // No display name: the platform would add it to every window title, and the titles are
    // the program's own ("Ostrel Кардолия  v1.30", "Внимание!", …).

    // Qt's own dialogs speak Russian like the rest of the program.
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);
    installFontSubstitutions();

    QtDialogs dialogs;
    SystemDesktop desktop;
    app.setDialogs(&dialogs);

    TForm1 form(dialogs, desktop);
    form.FormCreate();
    form.show();
    return QApplication::exec();
}
