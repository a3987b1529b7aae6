// The program itself, started exactly as `kardolia` starts (the same code and libraries), ending
// once the first card has been painted on screen.
//
//   startup_probe [--memory | --settle | --record FILE] [kardolia's command line]
//
// With --memory it then clicks "Показать все", lets the list paint, and prints its peak resident
// memory after start-up and at the end, the number of list lines and the bytes a line at the peak.
// With --settle it closes the window once the first card is on screen, as a user would, so the
// program saves its settings and ends normally: the next start finds a settings file.
// With --record it saves the window's first picture with the card, as drawing commands
// (`QPicture`), for `startup_bare --replay`.

#include "app/program.h"
#include "bench/startupwatch.h"
#include "ui/tform1.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QPicture>
#include <QTimer>

#include <cstdio>

namespace {

void showAllThenReport(TForm1& form, long startupKiB)
{
    auto* list = form.findChild<QAbstractItemView*>(QStringLiteral("RxEdit1"));
    auto* showAll = form.findChild<QAbstractButton*>(QStringLiteral("BitBtn15"));
    if (!list || !showAll) {
        std::printf("error no list or no \"Показать все\" button\n");
        startupwatch::finish();
    }
    startupwatch::afterPaintedOnScreen(&form, list->viewport(), [list, startupKiB] {
        const long peakKiB = startupwatch::peakResidentKiB();
        const int lines = list->model() ? list->model()->rowCount() : 0;
        std::printf("startup_vmhwm_kib %ld\n", startupKiB);
        std::printf("show_all_vmhwm_kib %ld\n", peakKiB);
        std::printf("lines %d\n", lines);
        std::printf("bytes_per_line %.1f\n",
                    lines > 0 ? double(peakKiB - startupKiB) * 1024.0 / lines : 0.0);
        startupwatch::finish();
    });
    // From the event loop, as a user's click comes.
    QTimer::singleShot(0, showAll, &QAbstractButton::click);
}

} // namespace

int main(int argc, char** argv)
{
    const bool memory = startupwatch::takeOption(argc, argv, "--memory");
    const bool settle = startupwatch::takeOption(argc, argv, "--settle");
    const QString record = startupwatch::takeValue(argc, argv, "--record");
    return runProgram(argc, argv, [memory, settle, record](TForm1& form) {
        auto* card = form.findChild<QWidget*>(QStringLiteral("Panel4"));
        if (!card) {
            std::printf("error no card panel\n");
            startupwatch::finish();
        }
        startupwatch::afterPaintedOnScreen(&form, card, [&form, memory, settle, record] {
            if (!record.isEmpty()) {
                QPicture picture;
                picture.setBoundingRect(form.rect());
                form.render(&picture);
                if (!picture.save(record))
                    std::printf("error cannot save the picture\n");
                startupwatch::finish();
            }
            if (settle) {
                QTimer::singleShot(0, &form, &QWidget::close);
                return;
            }
            if (!memory)
                startupwatch::finish();
            showAllThenReport(form, startupwatch::peakResidentKiB());
        });
    });
}
