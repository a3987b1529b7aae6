// The letter tab strip: where its tabs are, what a press does, and what it tells assistive
// technology.

#include "ui/lettertabbar.h"

#include <QAccessible>
#include <QtTest>

namespace {

// Splitting on an empty string with SkipEmptyParts gives one string per letter: 28 captions, where
// index 19 is "Ф".
QStringList russianCaptions()
{
    return QString::fromUtf8("АБВГДЕЖЗИКЛМНОПРСТУФХЦЧШЩЭЮЯ").split(QString(), Qt::SkipEmptyParts);
}

// A strip the size the main window gives it, with the active tab of a fresh window.
struct Strip
{
    // The signals are connected after the setup calls, so the events list starts empty and records
    // only what a test does.
    Strip()
    {
        bar.setCaptions(russianCaptions());
        bar.resize(344, 21);
        bar.setCurrentIndex(19);
        QObject::connect(&bar, &LetterTabBar::pressed, [this] { events.append("pressed"); });
        QObject::connect(&bar, &LetterTabBar::currentChanged,
                         [this](int index) { events.append(QString("changed %1").arg(index)); });
    }

    LetterTabBar bar;
    QStringList events;
};

// Gathers what a widget is asked to repaint.
class PaintedRegion : public QObject
{
public:
    // Adds up the region of every paint event and returns false, so the widget still paints
    // normally.
    explicit PaintedRegion(QWidget* widget) { widget->installEventFilter(this); }
    QRegion region;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            region += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

// What the window system shows of a top-level strip.
QImage onScreen(QWidget& widget)
{
    // Takes what the window system actually holds, which keeps the results of earlier partial
    // repaints. grab() instead renders the whole widget afresh, which makes the two comparable.
    return widget.screen()
        ->grabWindow(widget.winId())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

} // namespace

class TestLetterTabBar : public QObject
{
    Q_OBJECT

private slots:
    void tabsSitOnTheLowerEdge_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QRect>("rect");

        // Tabs are 12 by 16 and sit at y = 5, so their bottom row is 20, the last row of the
        // 21-pixel strip. Tab i starts at x = 12 * i, so tab 27 starts at 324 and the tabs end at
        // 336, short of the 344-pixel width.
        QTest::newRow("first") << 0 << QRect(0, 5, 12, 16);
        QTest::newRow("last") << 27 << QRect(324, 5, 12, 16);
        // An index of none, or one past the last tab, gives a null rectangle.
        QTest::newRow("none") << -1 << QRect();
        QTest::newRow("past the last") << 28 << QRect();
    }

    void tabsSitOnTheLowerEdge()
    {
        QFETCH(int, index);
        QFETCH(QRect, rect);

        Strip strip;
        QCOMPARE(strip.bar.height(), 21);
        QCOMPARE(strip.bar.tabRect(index), rect);
    }

    void tabAtFindsTheCell_data()
    {
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<int>("index");

        // Boundary points: (11, 20) is the last pixel of tab 0, and x = 12 starts tab 1. Row 4
        // lies above the tabs, and x = 336 lies past tab 27.
        QTest::newRow("first, top left") << QPoint(0, 5) << 0;
        QTest::newRow("first, bottom right") << QPoint(11, 20) << 0;
        QTest::newRow("second") << QPoint(12, 5) << 1;
        QTest::newRow("last") << QPoint(335, 20) << 27;
        QTest::newRow("above the tabs") << QPoint(5, 4) << -1;
        QTest::newRow("right of the tabs") << QPoint(336, 10) << -1;
    }

    void tabAtFindsTheCell()
    {
        QFETCH(QPoint, pos);
        QFETCH(int, index);

        Strip strip;
        QCOMPARE(strip.bar.tabAt(pos), index);
    }

    void pressReportsBeforeChanging_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<int>("currentAfter");

        // "pressed" always comes first, even when nothing changes; "changed" follows only when the
        // tab under a left press differs from the current one. Here 40 / 12 = 3.
        QTest::newRow("another tab")
            << 19 << Qt::LeftButton << QPoint(40, 12) << QStringList{"pressed", "changed 3"} << 3;
        QTest::newRow("from no tab")
            << -1 << Qt::LeftButton << QPoint(1, 20) << QStringList{"pressed", "changed 0"} << 0;
        // 19 * 12 + 6 = 234 is the middle of tab 19, which is already current, so only "pressed"
        // is recorded.
        QTest::newRow("the current tab")
            << 19 << Qt::LeftButton << QPoint(19 * 12 + 6, 12) << QStringList{"pressed"} << 19;
        QTest::newRow("outside the tabs")
            << 19 << Qt::LeftButton << QPoint(340, 12) << QStringList{"pressed"} << 19;
        QTest::newRow("above the tabs")
            << 19 << Qt::LeftButton << QPoint(40, 2) << QStringList{"pressed"} << 19;
        // A right press is reported but does not move the active tab.
        QTest::newRow("right button")
            << 19 << Qt::RightButton << QPoint(40, 12) << QStringList{"pressed"} << 19;
    }

    void pressReportsBeforeChanging()
    {
        QFETCH(int, current);
        QFETCH(Qt::MouseButton, button);
        QFETCH(QPoint, pos);
        QFETCH(QStringList, events);
        QFETCH(int, currentAfter);

        Strip strip;
        strip.bar.setCurrentIndex(current);
        QTest::mousePress(&strip.bar, button, {}, pos);
        QCOMPARE(strip.events, events);
        QCOMPARE(strip.bar.currentIndex(), currentAfter);
    }

    void disabledStripKeepsItsTab()
    {
        Strip strip;
        strip.bar.setEnabled(false);
        // The disabled strip does not take the press, and QTest warns that the event was not
        // accepted; that warning is expected here.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not accepted"));
        QTest::mousePress(&strip.bar, Qt::LeftButton, {}, QPoint(40, 12));
        QVERIFY(!strip.events.contains("changed 3"));
        QCOMPARE(strip.bar.currentIndex(), 19);
    }

    // Setting the index from code emits neither signal. -1 is accepted as "no tab", while 28 and
    // -2 are ignored and leave 27 in place.
    void programSetsTheTabSilently()
    {
        Strip strip;
        strip.bar.setCurrentIndex(5);
        QCOMPARE(strip.bar.currentIndex(), 5);
        strip.bar.setCurrentIndex(-1);
        QCOMPARE(strip.bar.currentIndex(), -1);
        strip.bar.setCurrentIndex(27);
        strip.bar.setCurrentIndex(28); // not a position of the strip
        strip.bar.setCurrentIndex(-2);
        QCOMPARE(strip.bar.currentIndex(), 27);
        QVERIFY(strip.events.isEmpty());
    }

    // Fewer than 28 captions are padded with empty strings, so indexes 26 and 27 are empty here.
    // More than 28 are cut to the first 28.
    void captionsAreAlwaysTwentyEight()
    {
        LetterTabBar bar;
        bar.setCaptions(QString("ABCDEFGHIJKLMNOPQRSTUVWXYZ").split(QString(), Qt::SkipEmptyParts));
        QCOMPARE(bar.captions().size(), 28);
        QCOMPARE(bar.caption(25), QStringLiteral("Z"));
        QCOMPARE(bar.caption(27), QString());

        bar.setCaptions(russianCaptions() + QStringList{"Ё", "Й"});
        QCOMPARE(bar.captions(), russianCaptions());
    }

    void hoverFollowsThePointer()
    {
        Strip strip;
        strip.bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&strip.bar));
        // x = 66 falls in tab 5, since 66 / 12 = 5.
        QMouseEvent move(QEvent::MouseMove, QPointF(66, 12), strip.bar.mapToGlobal(QPointF(66, 12)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&strip.bar, &move);
        QCOMPARE(strip.bar.hoveredIndex(), 5);
        const QImage hovered = strip.bar.grab().toImage();

        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&strip.bar, &leave);
        QCOMPARE(strip.bar.hoveredIndex(), -1);
        const QImage plain = strip.bar.grab().toImage();

        // The tab under the pointer is drawn otherwise; every other tab is drawn the same.
        QCOMPARE(hovered.size(), plain.size());
        // grab() images are in device pixels while tabRect is in logical ones, so each cell is
        // scaled by the ratio before pixels are compared.
        const qreal ratio = hovered.devicePixelRatio();
        auto differs = [&](int index) {
            const QRect cell = strip.bar.tabRect(index);
            for (int y = int(cell.top() * ratio); y <= int(cell.bottom() * ratio); ++y)
                for (int x = int(cell.left() * ratio); x <= int(cell.right() * ratio); ++x)
                    if (hovered.pixel(x, y) != plain.pixel(x, y))
                        return true;
            return false;
        };
        QVERIFY(differs(5));
        // Neighbours 4 and 6 must be unchanged too, so the hover drawing stays inside its own
        // cell.
        for (int index : {0, 4, 6, 19, 27})
            QVERIFY2(!differs(index), qPrintable(QString::number(index)));
    }

    // A new active tab repaints only the tabs around the old and the new one: what is on the
    // screen afterwards must be the strip drawn whole, from the first tab, the last and none.
    void activeTabRepaintsWhatChanged_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("far apart") << 2 << 17;
        QTest::newRow("neighbours") << 10 << 11;
        QTest::newRow("first to last") << 0 << 27;
        // -1 on either side checks that "no tab" adds no cells of its own to repaint.
        QTest::newRow("none to a tab") << -1 << 5;
        QTest::newRow("a tab to none") << 26 << -1;
    }

    void activeTabRepaintsWhatChanged()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        Strip strip;
        strip.bar.setCurrentIndex(from);
        strip.bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&strip.bar));
        QCoreApplication::processEvents();
        // The filter is installed only after the first full paint, so it records only the paints
        // caused by the change.
        const PaintedRegion painted(&strip.bar);
        strip.bar.setCurrentIndex(to);
        QCoreApplication::processEvents();
        // The tabs far from both stay as they were: the span between them is not repainted.
        for (int index = 0; index < LetterTabBar::TabCount; ++index) {
            // A tab within one place of the old or the new index may be repainted; any other tab
            // must lie outside every painted region.
            const bool near = (from >= 0 && std::abs(index - from) <= 1) ||
                              (to >= 0 && std::abs(index - to) <= 1);
            if (!near)
                QVERIFY2(!painted.region.intersects(strip.bar.tabRect(index)),
                         qPrintable(QString("tab %1 repainted").arg(index)));
        }
        // The screen, built from the full first paint plus the partial repaint, must match a fresh
        // full drawing pixel for pixel.
        const QImage shown = onScreen(strip.bar);
        const QImage whole = strip.bar.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown.size(), whole.size());
        QVERIFY(shown == whole);
    }

    // The strip keeps pictures of its tab shapes and copies them: the screen must show what the
    // style draws for the whole strip, whichever tab was active before, and after a change of the
    // strip's look.
    void shapePicturesLookLikeTheStyle_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("as shown") << QString();
        QTest::newRow("disabled") << "disabled";
        QTest::newRow("another palette") << "palette";
    }

    void shapePicturesLookLikeTheStyle()
    {
        QFETCH(QString, change);
        Strip kept;
        Strip direct;
        // This second strip draws straight from the style and is never shown. Its grab() serves as
        // the reference for what the picture-keeping strip should put on screen.
        direct.bar.setKeepsShapePictures(false);
        auto styleDrawsWhole = [&] {
            return direct.bar.grab().toImage().convertToFormat(QImage::Format_RGB32);
        };
        kept.bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&kept.bar));
        QCoreApplication::processEvents();
        QCOMPARE(onScreen(kept.bar), styleDrawsWhole());

        // Both strips get the same change, so the reference follows the look of the strip under
        // test.
        for (LetterTabBar* bar : {&kept.bar, &direct.bar}) {
            if (change == "disabled")
                bar->setEnabled(false);
            if (change == "palette") {
                QPalette palette = bar->palette();
                palette.setColor(QPalette::Window, QColor(250, 236, 190));
                palette.setColor(QPalette::Button, QColor(120, 170, 90));
                palette.setColor(QPalette::WindowText, QColor(128, 0, 128));
                bar->setPalette(palette);
            }
        }
        QCoreApplication::processEvents();

        // The walk goes forward through every tab, then back in steps of three from 27, then
        // through jumps and repeated "no tab". Each kept picture is thus reused after many
        // different previous active tabs.
        QList<int> walk;
        for (int index = 0; index < LetterTabBar::TabCount; ++index)
            walk << index;
        for (int index = LetterTabBar::TabCount - 1; index >= 0; index -= 3)
            walk << index;
        walk << -1 << 5 << 20 << 2 << 25 << 13 << 14 << -1 << 26 << 1 << 27 << 0 << -1;
        for (int index : walk) {
            kept.bar.setCurrentIndex(index);
            direct.bar.setCurrentIndex(index);
            QCoreApplication::processEvents();
            QVERIFY2(onScreen(kept.bar) == styleDrawsWhole(),
                     qPrintable(QString("active tab %1").arg(index)));
        }
    }

    void assistiveTechnologySeesOnePageTabPerLetter()
    {
        Strip strip;
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&strip.bar);
        QVERIFY(list);
        QCOMPARE(list->role(), QAccessible::PageTabList);
        QCOMPARE(list->childCount(), 28);

        // Child 19 is "Ф" and reads as selected, because the strip was set to index 19.
        QAccessibleInterface* tab = list->child(19);
        QVERIFY(tab);
        QCOMPARE(tab->role(), QAccessible::PageTab);
        QCOMPARE(tab->text(QAccessible::Name), QStringLiteral("Ф"));
        QVERIFY(tab->state().selected);
        QVERIFY(!list->child(0)->state().selected);
        QCOMPARE(tab->parent(), list);
        QCOMPARE(list->indexOfChild(tab), 19);

        // Pressing a tab through assistive technology is a press of the user.
        QAccessibleActionInterface* action = list->child(2)->actionInterface();
        QVERIFY(action);
        action->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(strip.events, (QStringList{"pressed", "changed 2"}));
    }
};

QTEST_MAIN(TestLetterTabBar)
#include "test_lettertabbar.moc"
