// A bare Qt window, the yardstick of the start-up measurement: an application, a main window
// with a menu bar, shown; the process ends once the window is first painted.
//
//   startup_bare [--memory]     # --memory: print the peak resident memory before ending

#include "bench/startupwatch.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

int main(int argc, char** argv)
{
    const bool memory = startupwatch::takeOption(argc, argv, "--memory");
    QApplication app(argc, argv);
    QMainWindow window;
    QMenu* file = window.menuBar()->addMenu(QStringLiteral("Файл"));
    file->addAction(QStringLiteral("Выход"));
    window.setCentralWidget(new QWidget(&window));
    window.resize(345, 480);
    window.show();
    startupwatch::afterPaintedOnScreen(&window, &window, [memory] {
        if (memory)
            std::printf("startup_vmhwm_kib %ld\n", startupwatch::peakResidentKiB());
        startupwatch::finish();
    });
    return QApplication::exec();
}
