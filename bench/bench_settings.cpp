// Times the settings saves the window makes by itself: a save on every mouse movement over the
// window, with nothing changed (the file is read and compared, not written) and with one mark
// changed each time (the file is rewritten). Drives the real main window, settings in Qt's test
// folder under a home of its own.

#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "settings/storage.h"
#include "ui/tform1.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double medianMicroseconds(std::vector<qint64> nanoseconds)
{
    std::sort(nanoseconds.begin(), nanoseconds.end());
    return double(nanoseconds[nanoseconds.size() / 2]) / 1000.0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int moves = argc > 1 ? std::max(1, atoi(argv[1])) : 2000;

    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    qputenv("HOME", QFile::encodeName(dir.filePath(QStringLiteral("home"))));
    QStandardPaths::setTestModeEnabled(true);

    // One blank card, so that start-up opens the card file and restores the settings.
    QFile cards(QStringLiteral("kardoli.kcf"));
    if (!cards.open(QIODevice::WriteOnly) || cards.write(QByteArray(736, '\0')) != 736)
        return 1;
    cards.close();

    ScriptedDialogs dialogs;
    RecordingDesktop desktop;
    TForm1 form(dialogs, desktop);
    form.FormCreate();
    form.show();
    QCoreApplication::processEvents();

    QMouseEvent move(QEvent::MouseMove, QPointF(6, 6), form.mapToGlobal(QPointF(6, 6)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    auto timeMoves = [&](bool changeMark) {
        std::vector<qint64> times;
        QAction* marks[] = {form.findChild<QAction*>(QStringLiteral("N9")),
                            form.findChild<QAction*>(QStringLiteral("N10"))};
        for (int i = 0; i < moves; ++i) {
            if (changeMark)
                marks[i % 2]->setChecked(true);
            QElapsedTimer timer;
            timer.start();
            QCoreApplication::sendEvent(&form, &move);
            times.push_back(timer.nsecsElapsed());
        }
        return medianMicroseconds(times);
    };
    const double unchanged = timeMoves(false);
    const double changed = timeMoves(true);
    if (!dialogs.messages.isEmpty()) {
        std::fprintf(stderr, "a save failed: %s\n", qPrintable(dialogs.messages.first().text));
        return 1;
    }
    std::printf("mouse movement, nothing changed (read, compare): %8.1f us median of %d\n",
                unchanged, moves);
    std::printf("mouse movement, a mark changed (rewrite):        %8.1f us median of %d\n", changed,
                moves);
    return 0;
}
