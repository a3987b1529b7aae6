/*
 * Checks the main form's vertical bands at its initial, smallest and largest heights, and its
 * title and centred place, each test starting a fixture form on a file of one card. Only the list
 * band takes up a change of height, so its expected height alone fixes the offsets of the bands
 * below it and the height of the window.
 */
#include "tests/formfixture.h"

#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QTest>

class TestWindowLayout : public QObject
{
    Q_OBJECT
private slots:
    void bandsAtEveryHeight_data();
    void bandsAtEveryHeight();
    void titleAndPlace();
};

void TestWindowLayout::bandsAtEveryHeight_data()
{
    QTest::addColumn<QString>("size");
    QTest::addColumn<int>("listHeight");
    // Asked for heights 0 and 10000, the list is expected at 21 and 327, so the form holds both
    // requests to its limits; 221 is the list at the starting size.
    QTest::newRow("initial") << "initial" << 221;
    QTest::newRow("minimum") << "minimum" << 21;
    QTest::newRow("maximum") << "maximum" << 327;
}

void TestWindowLayout::bandsAtEveryHeight()
{
    QFETCH(QString, size);
    QFETCH(int, listHeight);
    FormFixture f;
    f.writeCards(FormFixture::cards({{"Иванов", "Иван"}}));
    TForm1& form = f.start(StartupMode::Last);
    if (size == "minimum")
        form.resize(form.width(), 0);
    else if (size == "maximum")
        form.resize(form.width(), 10000);
    // The resize settles through events, so the list height is polled until it matches.
    QTRY_COMPARE(f.child("RxEdit1")->height(), listHeight);

    // Every band keeps its full height; only the list changes.
    const int top = form.menuBar()->height();
    // The fixed bands are 22, 24, 21 and 160 high, 227 in all: with the initial list of 221 the
    // card starts at 67+221 = 288 and the central widget is 448 high.
    const std::pair<const char*, QRect> bands[] = {
        {"Panel2", QRect(0, 0, 344, 22)},
        {"Panel3", QRect(0, 22, 344, 24)},
        {"RxEdit1", QRect(0, 46, 344, listHeight)},
        {"PC1", QRect(0, 46 + listHeight, 344, 21)},
        {"Panel4", QRect(0, 67 + listHeight, 344, 160)},
    };
    for (const auto& [name, place] : bands)
        QCOMPARE(f.child(name)->geometry(), place);
    QCOMPARE(form.centralWidget()->geometry(), QRect(0, top, 344, 227 + listHeight));
    QCOMPARE(form.height(), top + 227 + listHeight);
    QCOMPARE(form.width(), 344);
    // The e-mail line, the last of the card, lies wholly inside the card.
    QWidget* mail = f.child("L9");
    // mapTo gives the label's top-left in the card's own coordinates, so the containment check
    // does not depend on where the card sits.
    const QRect mailInCard(mail->mapTo(f.child("Panel4"), QPoint()), mail->size());
    QVERIFY(f.child("Panel4")->rect().contains(mailInCard));
}

void TestWindowLayout::titleAndPlace()
{
    FormFixture f;
    f.writeCards(FormFixture::cards({{"Иванов", "Иван"}}));
    TForm1& form = f.start(StartupMode::Last);
    QCOMPARE(form.windowTitle(), QStringLiteral("Ostrel Кардолия  v1.30"));
    const QRect screen = form.screen()->availableGeometry();
    // Centring may follow the first show, so the horizontal check is polled; one pixel of
    // difference allows for an odd half.
    QTRY_VERIFY(qAbs(form.frameGeometry().center().x() - screen.center().x()) <= 1);
    QVERIFY(qAbs(form.frameGeometry().center().y() - screen.center().y()) <= 1);
}

QTEST_MAIN(TestWindowLayout)
#include "test_windowlayout.moc"
