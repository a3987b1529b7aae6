// A caption laid out once must draw exactly what QPainter::drawText draws for the same rectangle,
// flags and text, wherever the copy is moved, and decline what it cannot reproduce.

#include "appearance/captionlayout.h"

#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QtTest>

namespace {

// Every image has this one size, so the QImage equality below compares the same pixels; the
// rectangles moved by the offsets stay within it.
const QSize Canvas(420, 120);

// Both renderers start from the same opaque background, so any difference in the compared images
// comes from the text drawn.
QImage blank()
{
    QImage image(Canvas, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(250, 248, 240));
    return image;
}

// The reference picture: drawText is given the rectangle already moved by the offset, so it lays
// out and draws at the final place in one step.
QImage byDrawText(const QFont& font, const QRect& rect, int flags, const QString& text,
                  const QPoint& offset)
{
    QImage image = blank();
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(QColor(20, 40, 120));
    painter.drawText(rect.translated(offset), flags, text);
    return image;
}

// The layout is built once at the unmoved rectangle and only moved when drawn; declined is written
// before the draw, so the caller can check it before trusting the pixels.
QImage byLayout(const QFont& font, const QRect& rect, int flags, const QString& text,
                const QPoint& offset, bool* declined)
{
    QImage image = blank();
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(QColor(20, 40, 120));
    const CaptionLayout layout(painter, rect, flags, text);
    *declined = layout.declined();
    layout.draw(painter, offset);
    return image;
}

// Empty text, breaks by \n, \r\n and lone \r, edge blanks, a word too long for any rectangle,
// punctuation and symbols, a lone newline, and ligatures with Hangul and Han, which may need other
// fonts.
const QStringList Texts{
    QString(),
    QStringLiteral("Иванов"),
    QStringLiteral("Константинопольский-Щербаков"),
    QStringLiteral("Smith-Wellington AVAWAY"),
    QStringLiteral("Анна Мария Петровна Долгорукова-Оболенская фон Мекк"),
    QStringLiteral("Иван\nПетрович"),
    QStringLiteral("Иван\r\nПетрович\rСидоров"),
    QStringLiteral("   пробелы   по краям   "),
    QStringLiteral("Сверхдлинноесловобезпробеловкотороеневлезаетвстроку"),
    QStringLiteral("№ 5, € 10, «ёлка» — ЁЖ"),
    QStringLiteral("\n"),
    QStringLiteral("ﬁ ﬂ fi fl ffi Ğ Ж ž 한 汉"),
};

const QList<int> Alignments{Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};
// A wide line, a narrow one that wraps, a tall box for several lines, a zero width and a 17-pixel
// width that breaks nearly every glyph onto its own line.
const QList<QRect> Rects{QRect(10, 8, 340, 24), QRect(10, 8, 90, 24), QRect(0, 0, 200, 70),
                         QRect(30, 20, 0, 22), QRect(5, 5, 17, 90)};
// Offsets include negative and mixed moves, so a layout that rounds or caches absolute positions
// would show the difference.
const QList<QPoint> Offsets{QPoint(0, 0), QPoint(1, 1), QPoint(-1, -1), QPoint(5, -5)};

} // namespace

class TestCaptionLayout : public QObject
{
    Q_OBJECT

private slots:
    // Every text, alignment, rectangle and move in each font: the same pixels as drawText.
    void drawsWhatDrawTextDraws_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");
        QTest::newRow("serif bold 21") << "Liberation Serif" << 21 << true << false;
        QTest::newRow("serif bold 19") << "Liberation Serif" << 19 << true << false;
        QTest::newRow("sans 13") << "Liberation Sans" << 13 << false << false;
        QTest::newRow("mono italic 11") << "Liberation Mono" << 11 << false << true;
        QTest::newRow("dejavu 16") << "DejaVu Sans" << 16 << false << false;
        QTest::newRow("sans 9 bold italic") << "Liberation Sans" << 9 << true << true;
    }

    void drawsWhatDrawTextDraws()
    {
        QFETCH(QString, family);
        QFETCH(int, pixelSize);
        QFETCH(bool, bold);
        QFETCH(bool, italic);
        QFont font(family);
        font.setPixelSize(pixelSize);
        font.setBold(bold);
        font.setItalic(italic);
        // AlignTop throughout: the layout is expected to decline vertical centring, as the
        // AlignCenter row of the decline test checks.
        const int common = Qt::AlignTop | Qt::TextWordWrap | Qt::TextExpandTabs;
        for (const QString& text : Texts) {
            for (int alignment : Alignments) {
                for (const QRect& rect : Rects) {
                    for (const QPoint& offset : Offsets) {
                        // No text here contains an ampersand, so showing access keys must neither
                        // decline nor change a pixel; per font this gives 12 texts × 3 alignments
                        // × 5 rectangles × 4 offsets × 2 = 1440 comparisons.
                        for (int mnemonic : {0, int(Qt::TextShowMnemonic)}) {
                            const int flags = alignment | common | mnemonic;
                            // Starting at true makes a layout that never sets the flag fail the
                            // check below.
                            bool declined = true;
                            const QImage ours =
                                byLayout(font, rect, flags, text, offset, &declined);
                            // A declined layout is left to drawText, so its pixels would prove
                            // nothing; the check comes before the comparison.
                            QVERIFY2(!declined, qPrintable(text));
                            const QImage theirs = byDrawText(font, rect, flags, text, offset);
                            QVERIFY2(ours == theirs,
                                     qPrintable(QStringLiteral("\"%1\" align %2 rect %3,%4 %5x%6 "
                                                               "moved %7,%8")
                                                    .arg(text)
                                                    .arg(alignment)
                                                    .arg(rect.x())
                                                    .arg(rect.y())
                                                    .arg(rect.width())
                                                    .arg(rect.height())
                                                    .arg(offset.x())
                                                    .arg(offset.y())));
                        }
                    }
                }
            }
        }
    }

    // What the layout would draw differently is left to drawText.
    void declinesWhatItDoesNotReproduce_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("flags");
        QTest::addColumn<bool>("underline");
        QTest::addColumn<bool>("rightToLeft");
        // TextExpandTabs and TextShowMnemonic are left out here and added only by the rows that
        // test them.
        const int common = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
        QTest::newRow("access key")
            << "&Иванов" << (common | Qt::TextShowMnemonic) << false << false;
        QTest::newRow("tab") << "Иван\tПетров" << (common | Qt::TextExpandTabs) << false << false;
        QTest::newRow("length variants")
            << QString("Длинный") + QChar(0x9c) + "Кор" << common << false << false;
        QTest::newRow("underlined font") << "Иванов" << common << true << false;
        QTest::newRow("right to left") << "Иванов" << common << false << true;
        // AlignCenter includes AlignVCenter, the only row that does not align to the top.
        QTest::newRow("vertical centre")
            << "Иванов" << int(Qt::AlignCenter | Qt::TextWordWrap) << false << false;
    }

    void declinesWhatItDoesNotReproduce()
    {
        QFETCH(QString, text);
        QFETCH(int, flags);
        QFETCH(bool, underline);
        QFETCH(bool, rightToLeft);
        QImage image = blank();
        QPainter painter(&image);
        QFont font(QStringLiteral("Liberation Sans"));
        font.setUnderline(underline);
        painter.setFont(font);
        if (rightToLeft)
            painter.setLayoutDirection(Qt::RightToLeft);
        // Only the decision is checked; nothing is drawn, so the font's size is left as it comes.
        QVERIFY(CaptionLayout(painter, QRect(0, 0, 200, 30), flags, text).declined());
    }

    // An access key's ampersand only matters when access keys are shown.
    void ampersandIsTextWithoutAccessKeys()
    {
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPixelSize(14);
        // TextShowMnemonic is absent, so drawText shows the ampersand as a plain character and the
        // layout must keep it too.
        const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
        const QString text = QStringLiteral("Рога & копыта");
        bool declined = true;
        const QImage ours =
            byLayout(font, QRect(4, 4, 300, 30), flags, text, QPoint(1, 1), &declined);
        QVERIFY(!declined);
        QVERIFY(ours == byDrawText(font, QRect(4, 4, 300, 30), flags, text, QPoint(1, 1)));
    }
};

QTEST_MAIN(TestCaptionLayout)
#include "test_captionlayout.moc"
