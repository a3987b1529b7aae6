// The raised name label: its setters and where each shade copy lands when painted.

#include "appearance/label3d.h"

#include <QImage>
#include <QSignalSpy>
#include <QtTest>

#include <functional>

namespace {

// Counts paint events so a test can tell whether a setter asked for a repaint. The tests set
// paints back to zero after the window is exposed and pending events are processed, so only paints
// caused by the step under test are counted.
class CountingLabel : public TmyLabel3d
{
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        ++paints;
        TmyLabel3d::paintEvent(event);
    }
};

// Four distinct solid colours, so every pixel of a render can be traced to exactly one source: the
// face, one shade copy or the background.
const QColor Face(0, 0, 0);
const QColor Dark(255, 0, 0);
const QColor Light(0, 0, 255);
const QColor Back(255, 255, 255);

// A label of solid colours and a font without smoothing, so each copy of the text is exact.
void prepare(TmyLabel3d& label, const QString& caption)
{
    label.resize(120, 40);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(20);
    font.setBold(true);
    font.setStyleStrategy(QFont::NoAntialias);
    label.setFont(font);
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, Face);
    palette.setColor(QPalette::Window, Back);
    label.setPalette(palette);
    // Turns off the label's transparency, which is on by default (see startsAsDesigned). The label
    // then fills with Back, and a pixel that no copy touched compares equal to Back.
    label.setTransparent(false);
    label.setAlignment(Qt::AlignHCenter);
    label.setText(caption);
    label.setAShadeRightBottom(TColor::fromQColor(Dark));
    label.setAShadeLeftTop(TColor::fromQColor(Light));
}

// Converts to RGB32 so that pixelColor comparisons with the opaque colours above do not depend on
// the format grab() produced.
QImage render(TmyLabel3d& label)
{
    return label.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

class TestLabel3d : public QObject
{
    Q_OBJECT

private slots:
    void startsAsDesigned()
    {
        TmyLabel3d label;
        QCOMPARE(label.AStyle3D(), T3DEffect::Normal3d);
        // These starting values are the same numbers the "the same" rows of the setter data use to
        // expect no repaint.
        QCOMPARE(label.AShadeRightBottom().value, 8421504);
        QCOMPARE(label.AShadeLeftTop().value, 16777215);
        QCOMPARE(label.AHShadeOffSet(), 5);
        QCOMPARE(label.AVShadeOffSet(), -5);
        QVERIFY(!label.AShadeLTSet());
        QVERIFY(label.transparent());
        QVERIFY(label.showAccelChar());
    }

    // Each property is set once to a new value, where a repaint is expected, and once to its
    // starting value, where none is. The setters must therefore compare with the stored value
    // before asking for an update.
    void settersStoreAndRepaintOnlyOnChange_data()
    {
        QTest::addColumn<int>("property");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("repaints");
        // Index into the read and write arrays of the test function, so the order here must match
        // the order of the lambdas there.
        enum
        {
            Style,
            RightBottom,
            LeftTop,
            HOffset,
            VOffset
        };
        QTest::newRow("style changed") << int(Style) << int(T3DEffect::Raised3d) << true;
        QTest::newRow("style the same") << int(Style) << int(T3DEffect::Normal3d) << false;
        QTest::newRow("dark shade changed") << int(RightBottom) << 255 << true;
        QTest::newRow("dark shade the same") << int(RightBottom) << 8421504 << false;
        QTest::newRow("light shade changed") << int(LeftTop) << 255 << true;
        QTest::newRow("light shade the same") << int(LeftTop) << 16777215 << false;
        QTest::newRow("horizontal offset changed") << int(HOffset) << 2 << true;
        QTest::newRow("horizontal offset the same") << int(HOffset) << 5 << false;
        QTest::newRow("vertical offset changed") << int(VOffset) << -2 << true;
        QTest::newRow("vertical offset the same") << int(VOffset) << -5 << false;
    }

    void settersStoreAndRepaintOnlyOnChange()
    {
        QFETCH(int, property);
        QFETCH(int, value);
        QFETCH(bool, repaints);
        CountingLabel label;
        label.setText(QStringLiteral("Иванов"));
        label.show();
        QVERIFY(QTest::qWaitForWindowExposed(&label));
        // Flushes the paints caused by show() before the counter is reset; otherwise a setter that
        // does not repaint could still see paints > 0.
        QCoreApplication::processEvents();
        label.paints = 0;

        // Lambdas pick a getter and a setter by the data row's property index. They capture label
        // and value by reference, so each call sees the fetched row value.
        const std::array<std::function<int()>, 5> read{
            [&] { return int(label.AStyle3D()); }, [&] { return label.AShadeRightBottom().value; },
            [&] { return label.AShadeLeftTop().value; }, [&] { return label.AHShadeOffSet(); },
            [&] { return label.AVShadeOffSet(); }};
        const std::array<std::function<void()>, 5> write{
            [&] { label.setAStyle3D(T3DEffect(value)); },
            [&] { label.setAShadeRightBottom(TColor{value}); },
            [&] { label.setAShadeLeftTop(TColor{value}); }, [&] { label.setAHShadeOffSet(value); },
            [&] { label.setAVShadeOffSet(value); }};
        write[std::size_t(property)]();
        QCOMPARE(read[std::size_t(property)](), value);
        // A repaint is queued by the setter and only delivered here, so the count is checked after
        // processing events.
        QCoreApplication::processEvents();
        QCOMPARE(label.paints > 0, repaints);
    }

    void theLockHoldsTheLightShadeAtWhiteAndGivesItBack()
    {
        CountingLabel label;
        label.show();
        QVERIFY(QTest::qWaitForWindowExposed(&label));
        // Trace: the light shade is set to 255, then locked, and reads give 16777215. A write of
        // 65280 under the lock still reads 16777215. Unlocking gives back 255, so the value
        // written under the lock is not kept.
        label.setAShadeLeftTop(TColor{255});
        label.setAShadeLTSet(true);
        QCOMPARE(label.AShadeLeftTop().value, 16777215);
        label.setAShadeLeftTop(TColor{65280});
        QCOMPARE(label.AShadeLeftTop().value, 16777215);
        label.setAShadeLTSet(false);
        QCOMPARE(label.AShadeLeftTop().value, 255);

        // Setting the lock to what it is still repaints.
        QCoreApplication::processEvents();
        label.paints = 0;
        // Unlike the other setters, writing the lock's current value still causes a paint.
        label.setAShadeLTSet(false);
        QCoreApplication::processEvents();
        QVERIFY(label.paints > 0);

        // A label that was never given its own light shade gets its starting value back after lock
        // and unlock.
        TmyLabel3d fresh;
        fresh.setAShadeLTSet(true);
        fresh.setAShadeLTSet(false);
        QCOMPARE(fresh.AShadeLeftTop().value, 16777215);
    }

    // Each copy lands where its style puts it, in its colour, with the face on top.
    void shadeCopiesLandWhereTheStyleSays_data()
    {
        // Each copy is a shift from the face's position plus a colour. An invalid QColor means the
        // style draws no such copy.
        QTest::addColumn<int>("style");
        QTest::addColumn<QPoint>("firstShift");
        QTest::addColumn<QColor>("firstColor");
        QTest::addColumn<QPoint>("secondShift");
        QTest::addColumn<QColor>("secondColor");
        QTest::addColumn<bool>("enabled");
        const QPoint none(0, 0);
        QTest::newRow("plain") << int(T3DEffect::Normal3d) << none << QColor() << none << QColor()
                               << true;
        QTest::newRow("sunken") << int(T3DEffect::Resit3d) << QPoint(1, 1) << Light
                                << QPoint(-1, -1) << Dark << true;
        // Raised puts the dark copy one pixel down-right and the light copy one pixel up-left;
        // sunken swaps the two colours.
        QTest::newRow("raised") << int(T3DEffect::Raised3d) << QPoint(1, 1) << Dark
                                << QPoint(-1, -1) << Light << true;
        // Shadowed draws a single dark copy at the default offsets, 5 across and -5 down, so the
        // shadow lies up and to the right.
        QTest::newRow("shadow five right and five up")
            << int(T3DEffect::Shadowed3d) << QPoint(5, -5) << Dark << none << QColor() << true;
        // When disabled, the shade copies stay as they were and only the face changes, to the
        // system gray-text colour.
        QTest::newRow("raised, disabled")
            << int(T3DEffect::Raised3d) << QPoint(1, 1) << Dark << QPoint(-1, -1) << Light << false;
    }

    void shadeCopiesLandWhereTheStyleSays()
    {
        QFETCH(int, style);
        QFETCH(QPoint, firstShift);
        QFETCH(QColor, firstColor);
        QFETCH(QPoint, secondShift);
        QFETCH(QColor, secondColor);
        QFETCH(bool, enabled);

        TmyLabel3d label;
        // With access keys off, the "&" is drawn literally, so no underline enters the face mask.
        // The plain render is taken before any style is set, while the style is still Normal3d.
        prepare(label, QStringLiteral("Ш&Ж"));
        label.setShowAccelChar(false);
        const QImage plain = render(label);
        label.setAStyle3D(T3DEffect(style));
        label.setEnabled(enabled);
        const QImage styled = render(label);
        const QColor face = enabled ? Face : TColor::system(TColor::GrayTextIndex).toQColor();

        // A pixel belongs to the text if the plain render shows the face colour there. Points
        // outside the image, which shifted lookups can reach, count as not text.
        auto inText = [&](int x, int y) {
            return plain.rect().contains(x, y) && plain.pixelColor(x, y) == Face;
        };
        int facePixels = 0;
        for (int y = 0; y < styled.height(); ++y) {
            for (int x = 0; x < styled.width(); ++x) {
                // Priority is face, then the second copy, then the first, then the background. For
                // raised, a pixel whose lower-right neighbour is text but which is not text itself
                // expects Light, since x - (-1) = x + 1.
                QColor expected = Back;
                if (inText(x, y)) {
                    expected = face;
                    ++facePixels;
                } else if (secondColor.isValid() &&
                           inText(x - secondShift.x(), y - secondShift.y())) {
                    expected = secondColor;
                } else if (firstColor.isValid() && inText(x - firstShift.x(), y - firstShift.y())) {
                    expected = firstColor;
                }
                if (styled.pixelColor(x, y) != expected)
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2 is %3, expected %4")
                                         .arg(x)
                                         .arg(y)
                                         .arg(styled.pixelColor(x, y).name(), expected.name())));
            }
        }
        // Guards against a render with no text at all, which would match a background-only
        // expectation trivially.
        QVERIFY(facePixels > 50);
    }

    void transparentLabelShowsWhatLiesBehind()
    {
        QWidget parent;
        parent.resize(120, 40);
        QPalette green = parent.palette();
        green.setColor(QPalette::Window, Qt::green);
        parent.setPalette(green);
        parent.setAutoFillBackground(true);
        auto* label = new TmyLabel3d(&parent);
        prepare(*label, QString());
        label->setTransparent(true);
        // Grabbing the parent renders the child label too. With an empty caption and transparency
        // on, the middle pixel shows the parent's green.
        const QImage image = parent.grab().toImage();
        QCOMPARE(image.pixelColor(60, 20), QColor(Qt::green));
        // An empty caption draws nothing on a filled label either.
        label->setTransparent(false);
        const QImage filled = parent.grab().toImage();
        for (int y = 0; y < 40; ++y)
            QCOMPARE(filled.pixelColor(60, y), Back);
    }

    void wordsBreakAndAccessKeysAreUnderlined()
    {
        TmyLabel3d label;
        // Four bold 20-pixel words do not fit the 120-pixel width, so the caption must break onto
        // a second line.
        prepare(label, QStringLiteral("Ааа Жжж Ююю Ццц"));
        const QImage wrapped = render(label);
        // A second line lies below the first.
        bool lowerLine = false;
        for (int x = 0; x < wrapped.width(); ++x)
            lowerLine = lowerLine || wrapped.pixelColor(x, 30) == Face;
        QVERIFY(lowerLine);

        // Horizontal span from the leftmost to the rightmost face pixel over the whole image. It
        // is -1 - width when no face pixel exists.
        auto extent = [](const QImage& image) {
            int left = image.width(), right = -1;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    if (image.pixelColor(x, y) == Face) {
                        left = qMin(left, x);
                        right = qMax(right, x);
                    }
                }
            }
            return right - left;
        };
        label.setText(QStringLiteral("&Ж"));
        const QImage accessKey = render(label);
        label.setShowAccelChar(false);
        const QImage literal = render(label);
        label.setText(QStringLiteral("Ж"));
        const QImage letter = render(label);
        // The literal "&Ж" is wider than "Ж" alone. The access-key render stays within one pixel
        // of the bare letter, and it differs from the letter only by its underline.
        QVERIFY(extent(literal) > extent(letter));
        // The "&" is not drawn; the letter is underlined instead.
        QVERIFY(extent(accessKey) <= extent(letter) + 1);
        QVERIFY(accessKey != letter);
    }

    void leavingRaisesMouseOut()
    {
        TmyLabel3d label;
        label.resize(100, 20);
        QSignalSpy out(&label, &TmyLabel3d::OnMouseOut);
        auto move = [&](QPoint at) {
            QMouseEvent event(QEvent::MouseMove, at, label.mapToGlobal(at), Qt::NoButton,
                              Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&label, &event);
        };
        move({10, 10});
        // The label is 100 by 20, yet this point on its far corner does not raise the signal; only
        // x = 101 does.
        move({100, 20}); // one past the edge still counts as over it
        QCOMPARE(out.count(), 0);
        move({101, 10});
        QCOMPARE(out.count(), 1);
        // The signal carries the label itself as its argument.
        QCOMPARE(out.first().first().value<TmyLabel3d*>(), &label);
        move({10, 10});
        // A Leave event raises the signal too, after the pointer came back in.
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&label, &leave);
        QCOMPARE(out.count(), 2);
    }
};

QTEST_MAIN(TestLabel3d)
#include "test_label3d.moc"
