// The printer set-up of the real dialogs: its title, its confirming button, and a cancel that
// leaves the printer as it was.

#include "platform/dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

// Each private slot is run by QTest as one test case; this class has one.
class TestPrinterSetup : public QObject
{
    Q_OBJECT
private slots:
    void cancelLeavesThePrinter();
};

void TestPrinterSetup::cancelLeavesThePrinter()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QStringLiteral("before.pdf"));
    printer.setPageOrientation(QPageLayout::Landscape);

    QString title;
    QString confirm;
    bool answered = false;
    // Declared after the captured locals, so it is destroyed before them and the lambda never runs
    // on dead references.
    QTimer timer;
    // The timer fires while setUpPrinter runs its modal loop. Each tick looks for the active modal
    // dialog, and answered makes the first one found the only one handled, since the timer keeps
    // firing.
    connect(&timer, &QTimer::timeout, this, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || answered)
            return;
        answered = true;
        title = dialog->windowTitle();
        if (auto* buttons = dialog->findChild<QDialogButtonBox*>())
            if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok))
                confirm = ok->text();
        // Rejecting is the cancel under test; setUpPrinter must then return false and leave the
        // printer's earlier settings in place.
        dialog->reject();
    });
    timer.start(20);

    QtDialogs dialogs;
    QVERIFY(!dialogs.setUpPrinter(nullptr, printer));
    QVERIFY(answered);
    QCOMPARE(title, QStringLiteral("Настройка принтера"));
    QCOMPARE(confirm, QStringLiteral("OK"));
    QCOMPARE(printer.outputFileName(), QStringLiteral("before.pdf"));
    QCOMPARE(printer.pageLayout().orientation(), QPageLayout::Landscape);
}

QTEST_MAIN(TestPrinterSetup)
#include "test_printersetup.moc"
