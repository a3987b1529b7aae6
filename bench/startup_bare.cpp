// The yardsticks of the start-up measurement, each ending once its window is first painted:
//
//   startup_bare [--memory]            an application, a main window with a menu bar, shown
//   startup_bare --replay FILE         an application and a window that plays back a picture
//                                      saved by `startup_probe --record`: the program's first
//                                      picture, drawn with no widget, layout or file behind it
//
// --memory: print the peak resident memory before ending.

#include "bench/startupwatch.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPicture>

namespace {

class PictureWindow : public QWidget
{
public:
    explicit PictureWindow(const QPicture& picture) : m_picture(picture)
    {
        resize(picture.boundingRect().size());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.drawPicture(0, 0, m_picture);
    }

private:
    const QPicture& m_picture;
};

} // namespace

int main(int argc, char** argv)
{
    const bool memory = startupwatch::takeOption(argc, argv, "--memory");
    const QString replay = startupwatch::takeValue(argc, argv, "--replay");
    QApplication app(argc, argv);
    const auto whenPainted = [memory] {
        if (memory)
            std::printf("startup_vmhwm_kib %ld\n", startupwatch::peakResidentKiB());
        startupwatch::finish();
    };
    if (!replay.isEmpty()) {
        QPicture picture;
        if (!picture.load(replay)) {
            std::printf("error cannot load the picture\n");
            startupwatch::finish();
        }
        PictureWindow window(picture);
        window.show();
        startupwatch::afterPaintedOnScreen(&window, &window, whenPainted);
        return QApplication::exec();
    }
    QMainWindow window;
    QMenu* file = window.menuBar()->addMenu(QStringLiteral("Файл"));
    file->addAction(QStringLiteral("Выход"));
    window.setCentralWidget(new QWidget(&window));
    window.resize(345, 480);
    window.show();
    startupwatch::afterPaintedOnScreen(&window, &window, whenPainted);
    return QApplication::exec();
}
