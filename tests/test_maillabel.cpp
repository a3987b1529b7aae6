// The e-mail line: hover colours and the click.

#include "platform/maillabel.h"

#include <QSignalSpy>
#include <QtTest>

class TestMailLabel : public QObject
{
    Q_OBJECT

private slots:
    // Hovering sets the active colour. Leaving always sets plain blue (0, 0, 255), never the
    // colour given earlier by setTextColor, as the second round after setting green again shows.
    void hoverShowsActiveColourAndLeavingShowsBlue()
    {
        MailLabel label;
        label.setText(QStringLiteral("ivanov@mail.ru"));
        label.setTextColor(Qt::green);
        label.setActiveColor(QColor(200, 10, 10));

        // The three equal points serve as the local, scene and global positions inside the label;
        // the event is sent straight to the label, so no pointer or shown window is needed.
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QCoreApplication::sendEvent(&label, &enter);
        QCOMPARE(label.textColor(), QColor(200, 10, 10));

        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&label, &leave);
        QCOMPARE(label.textColor(), QColor(0, 0, 255));

        // Blue replaces a colour chosen while the pointer is away, too.
        label.setTextColor(Qt::green);
        QCoreApplication::sendEvent(&label, &enter);
        QCoreApplication::sendEvent(&label, &leave);
        QCOMPARE(label.textColor(), QColor(0, 0, 255));
    }

    // Each row presses at (10, 5) and releases at releaseAt with the same button. The label is
    // resized to 120 by 18, so a release at x 500 lies outside it and must count no click.
    void clickIsAReleaseOfTheLeftButtonOverTheLabel_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<QPoint>("releaseAt");
        QTest::addColumn<int>("clicks");

        QTest::newRow("left, inside") << Qt::LeftButton << QPoint(10, 5) << 1;
        QTest::newRow("right, inside") << Qt::RightButton << QPoint(10, 5) << 0;
        QTest::newRow("left, dragged off") << Qt::LeftButton << QPoint(500, 5) << 0;
    }

    void clickIsAReleaseOfTheLeftButtonOverTheLabel()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(QPoint, releaseAt);
        QFETCH(int, clicks);

        MailLabel label;
        label.setText(QStringLiteral("ivanov@mail.ru"));
        label.resize(120, 18);
        // The spy counts clicked emissions; only the left release inside the label may give
        // exactly one.
        QSignalSpy clicked(&label, &MailLabel::clicked);

        QTest::mousePress(&label, button, {}, QPoint(10, 5));
        QTest::mouseRelease(&label, button, {}, releaseAt);
        QCOMPARE(clicked.size(), clicks);
    }
};

QTEST_MAIN(TestMailLabel)
#include "test_maillabel.moc"
