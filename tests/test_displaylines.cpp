#include "output/displaylines.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

namespace {

// A box made as the card makes its address box: no frame, no scroll bars, no margin.
std::unique_ptr<QPlainTextEdit> cardBox(int width, const QFont& font)
{
    auto box = std::make_unique<QPlainTextEdit>();
    box->setFrameShape(QFrame::NoFrame);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->document()->setDocumentMargin(0);
    box->setReadOnly(true);
    box->setFont(font);
    box->resize(width, 42);
    box->show();
    return box;
}

// The lines the box's own layout shows.
QStringList shownLines(QPlainTextEdit& box)
{
    QStringList lines;
    for (QTextBlock block = box.document()->begin(); block.isValid(); block = block.next()) {
        QTextLayout* layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            lines.append(block.text().mid(line.textStart(), line.textLength()));
        }
    }
    return lines;
}

QFont memoFont(bool italic = false)
{
    QFont font(QStringLiteral("Liberation Mono"));
    font.setPixelSize(11);
    font.setItalic(italic);
    return font;
}

} // namespace

class TestDisplayLines : public QObject
{
    Q_OBJECT
private slots:
    void sameAsTheBox_data();
    void sameAsTheBox();
    void paddedAndCut();
};

void TestDisplayLines::sameAsTheBox_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("italic");
    QTest::newRow("short") << 219 << "Москва" << false;
    QTest::newRow("hard breaks") << 219 << "Москва\nул. Ленина, 1\n\nкв. 5" << false;
    QTest::newRow("wrapped words")
        << 219 << "Россия, Московская область, город Подольск, улица Большая Серпуховская" << false;
    QTest::newRow("word longer than the box") << 120 << "+7(495)123456789012345678901" << false;
    QTest::newRow("trailing blanks") << 120 << "8-800-555-35-35     доб. 12" << false;
    QTest::newRow("tabs") << 120 << "тел.\t123\tдоб.\t45\t6" << false;
    // Around the box's edge: 18 and 19 characters of 6.6 pixels in 120.
    QTest::newRow("nearly filling") << 120 << "123456789012345678" << false;
    QTest::newRow("just overflowing") << 120 << "1234567890123456789" << false;
    QTest::newRow("filling then blank") << 120 << "123456789012345678 9" << false;
    QTest::newRow("lone carriage return") << 219 << "a\rb" << false;
    QTest::newRow("many lines") << 219 << "1\n2\n3\n4\n5\n6" << false;
    QTest::newRow("italic comments")
        << 219 << "Встречались на выставке в Ганновере, обещал прислать каталог" << true;
}

void TestDisplayLines::sameAsTheBox()
{
    QFETCH(int, width);
    QFETCH(QString, text);
    QFETCH(bool, italic);
    const QFont font = memoFont(italic);
    auto box = cardBox(width, font);
    box->setPlainText(text);
    QApplication::processEvents();

    const QStringList shown = shownLines(*box);
    const QStringList computed = displayLines(text, DisplayBox{font, width}, int(shown.size()));
    QCOMPARE(computed, shown);
    // The rows that wrap must wrap here too, or they test nothing.
    if (QByteArray(QTest::currentDataTag()).startsWith("wrapped") ||
        QByteArray(QTest::currentDataTag()).startsWith("word longer") ||
        QByteArray(QTest::currentDataTag()).startsWith("italic"))
        QVERIFY(shown.size() > 1);
}

void TestDisplayLines::paddedAndCut()
{
    const DisplayBox box{memoFont(), 219};
    QCOMPARE(displayLines(QString(), box, 3), QStringList({"", "", ""}));
    QCOMPARE(displayLines("a\n\nb", box, 4), QStringList({"a", "", "b", ""}));
    QCOMPARE(displayLines("\nb", box, 3), QStringList({"", "b", ""}));
    QCOMPARE(displayLines("1\n2\n3\n4\n5", box, 4), QStringList({"1", "2", "3", "4"}));
}

QTEST_MAIN(TestDisplayLines)
#include "test_displaylines.moc"
