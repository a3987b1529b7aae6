/*
 * Checks that displayLines and storedDisplayLines break a text into the same lines a borderless
 * QPlainTextEdit shows. sameAsTheBox compares displayLines with a real box's own layout on
 * hand-picked rows. sameAsTheLayoutOnManyTexts compares it with a QTextLayout reference,
 * laidOutLines, over a thousand generated texts, five fonts and six widths.
 * storedLinesAreTheDisplayLines encodes texts to cp1251 with each line-break style and checks that
 * the byte ranges storedDisplayLines reports decode to displayLines' result. paddedAndCut pins
 * down the padding with empty strings and the cut to the requested count.
 */
#include "output/displaylines.h"
#include "store/cp1251.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <cmath>

namespace {

// A box made as the card makes its address box: no frame, no scroll bars, no margin.
std::unique_ptr<QPlainTextEdit> cardBox(int width, const QFont& font)
{
    // The box is owned by the returned pointer and deleted with it. It is shown so that its
    // document gets laid out at the box's width once events are processed; the height plays no
    // part in wrapping.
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
    // Each block is one paragraph of the plain text, and each QTextLine is a start and a length
    // inside it, so the slices are exactly the rows the box draws.
    for (QTextBlock block = box.document()->begin(); block.isValid(); block = block.next()) {
        QTextLayout* layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            lines.append(block.text().mid(line.textStart(), line.textLength()));
        }
    }
    return lines;
}

// The lines as the layout alone breaks them: a block no wider than the box (and without tabs)
// is one line, any other is laid out. Slow, and the reference the measuring by summed advances
// must agree with.
QStringList laidOutLines(const QString& text, const QFont& font, int width, int count)
{
    QStringList lines;
    QTextOption option;
    // This breaks at blanks, and inside a word only when that word alone is wider than the line,
    // which the "word longer than the box" row needs.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    const QFontMetricsF metrics(font);
    // A lone carriage return counts as a break, as the "lone carriage return" row expects. The
    // copy leaves text itself unchanged.
    for (const QString& block : QString(text).replace(u'\r', u'\n').split(u'\n')) {
        // Blocks after the count is reached are never measured.
        if (lines.size() >= count)
            break;
        // An empty block is one empty line. A block without tabs whose summed advance fits the
        // width is taken whole, with no layout.
        if (block.isEmpty() ||
            (!block.contains(u'\t') && metrics.horizontalAdvance(block) <= width)) {
            lines.append(block);
            continue;
        }
        // Otherwise each created line is given the box width, and its slice is appended until the
        // layout runs out of text or count lines exist.
        QTextLayout layout(block, font);
        layout.setTextOption(option);
        layout.beginLayout();
        while (lines.size() < count) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            lines.append(block.mid(line.textStart(), line.textLength()));
        }
        layout.endLayout();
    }
    if (text.isEmpty())
        lines.clear();
    // Short results are padded with empty strings to exactly count, as paddedAndCut requires of
    // displayLines.
    while (lines.size() < count)
        lines.append(QString());
    return lines;
}

// Addresses, telephones and comments as people write them, with words of every length.
QStringList manyTexts()
{
    // These mix Cyrillic and Latin, digits, punctuation, very narrow and very wide glyphs, an
    // "ffi" ligature and letter pairs such as AV, ТА and Wo, where kerning can make a laid-out
    // width differ from a sum of advances.
    const QStringList words = {"г.",
                               "Москва,",
                               "ул.",
                               "Невский",
                               "проспект,",
                               "д.",
                               "150,",
                               "кв.",
                               "Санкт-Петербург,",
                               "Мира",
                               "1",
                               "корп.",
                               "2/3",
                               "Tverskaya",
                               "street",
                               "AVAVAV",
                               "ТАТАТА",
                               "Гагарина,",
                               "+7",
                               "(495)",
                               "123-45-67",
                               "доб.",
                               "Звонить",
                               "после",
                               "18:00",
                               "«Ромашка»",
                               "—",
                               "LTAVY",
                               "ffi",
                               "Wo",
                               "Yo.",
                               "Г.Т.",
                               "Екатеринбург",
                               "8-800-555-35-35",
                               "x",
                               "ёлка",
                               "ВЫСТАВКА",
                               "il1|",
                               "WWWWWWWW",
                               "........"};
    // The fixed seed gives the same thousand texts on every run, so a failure can be reproduced.
    QRandomGenerator random(20261216);
    QStringList texts;
    for (int i = 0; i < 1000; ++i) {
        QString text;
        // Each text has 1 to 14 words.
        const int count = 1 + int(random.bounded(14));
        for (int w = 0; w < count; ++w) {
            if (w > 0)
                text += random.bounded(12) == 0 ? QStringLiteral("  ") : QStringLiteral(" ");
            text += words.at(int(random.bounded(qsizetype(words.size()))));
        }
        // About one text in six gets a hard break followed by one more word.
        if (random.bounded(6) == 0)
            text += QStringLiteral("\n") + words.at(int(random.bounded(qsizetype(words.size()))));
        texts.append(text);
    }
    return texts;
}

// A pixel size, not a point size, keeps the widths the rows rely on independent of the screen's
// resolution.
QFont memoFont(bool italic = false)
{
    QFont font(QStringLiteral("Liberation Mono"));
    font.setPixelSize(11);
    font.setItalic(italic);
    return font;
}

// The texts of stored lines, decoded from the bytes they lie in.
QStringList decodedLines(const QByteArray& stored, const std::vector<StoredLine>& lines)
{
    // Each StoredLine is a byte start and length within stored. The slice must lie inside it, and
    // decoding it gives the text to compare with displayLines.
    QStringList texts;
    for (const StoredLine& line : lines)
        texts.append(cp1251::decode(QByteArrayView(stored).sliced(line.start, line.length)));
    return texts;
}

} // namespace

// Each _data function supplies the rows for the test of the same name.
class TestDisplayLines : public QObject
{
    Q_OBJECT
private slots:
    void sameAsTheBox_data();
    void sameAsTheBox();
    void paddedAndCut();
    void sameAsTheLayoutOnManyTexts_data();
    void sameAsTheLayoutOnManyTexts();
    void storedLinesAreTheDisplayLines_data();
    void storedLinesAreTheDisplayLines();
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
    // Having no blank, this must break inside the word.
    QTest::newRow("word longer than the box") << 120 << "+7(495)123456789012345678901" << false;
    // A run of blanks falls where the line breaks.
    QTest::newRow("trailing blanks") << 120 << "8-800-555-35-35     доб. 12" << false;
    // Tabs advance to tab stops, so their width depends on where they fall in the line.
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
    // Lets the shown box lay out its document before its lines are read.
    QApplication::processEvents();

    const QStringList shown = shownLines(*box);
    // The count is the number of shown lines, so padding does not enter. Comparing whole lists
    // checks both the number of lines and every slice.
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
    // An empty text gives count empty lines. An empty middle line is kept, and a leading break
    // gives an empty first line. Five lines are cut to four.
    QCOMPARE(displayLines(QString(), box, 3), QStringList({"", "", ""}));
    QCOMPARE(displayLines("a\n\nb", box, 4), QStringList({"a", "", "b", ""}));
    QCOMPARE(displayLines("\nb", box, 3), QStringList({"", "b", ""}));
    QCOMPARE(displayLines("1\n2\n3\n4\n5", box, 4), QStringList({"1", "2", "3", "4"}));
}

void TestDisplayLines::sameAsTheLayoutOnManyTexts_data()
{
    // The fonts differ in family, size, slant and weight, so advances and kerning differ from row
    // to row.
    QTest::addColumn<QFont>("font");
    const auto font = [](const char* family, int pixels, bool italic, bool bold) {
        QFont f{QString::fromLatin1(family)};
        f.setPixelSize(pixels);
        f.setItalic(italic);
        f.setBold(bold);
        return f;
    };
    QTest::newRow("sans") << font("Liberation Sans", 11, false, false);
    QTest::newRow("sans italic") << font("Liberation Sans", 11, true, false);
    QTest::newRow("serif bold") << font("Liberation Serif", 14, false, true);
    QTest::newRow("mono") << font("Liberation Mono", 11, false, false);
    QTest::newRow("dejavu large") << font("DejaVu Sans", 17, false, false);
}

void TestDisplayLines::sameAsTheLayoutOnManyTexts()
{
    // Summed advances decide only far from the box's edge: every line must be as the layout
    // breaks it, in boxes of many widths.
    QFETCH(QFont, font);
    const QStringList texts = manyTexts();
    // 40 pixels is narrower than many single words, forcing breaks inside words. Each font is
    // checked on 6000 text and width pairs.
    for (const int width : {40, 75, 120, 150, 219, 330}) {
        for (const QString& text : texts) {
            const QStringList expected = laidOutLines(text, font, width, 4);
            const QStringList computed = displayLines(text, DisplayBox{font, width}, 4);
            // QFAIL with a message is used instead of QCOMPARE, so the failure names the width and
            // the text and shows both line lists joined with '|'.
            if (computed != expected)
                QFAIL(qPrintable(QStringLiteral("width %1, \"%2\":\n%3\nlaid out:\n%4")
                                     .arg(width)
                                     .arg(text, computed.join(u'|'), expected.join(u'|'))));
        }
    }
}

void TestDisplayLines::storedLinesAreTheDisplayLines_data()
{
    QTest::addColumn<QString>("lineBreak"); // as the text is stored
    QTest::newRow("CR LF") << "\r\n";
    QTest::newRow("LF") << "\n";
    QTest::newRow("CR") << "\r";
}

void TestDisplayLines::storedLinesAreTheDisplayLines()
{
    // The lines found in a stored text's bytes are the display lines of the text decoded,
    // wherever summed advances decide them, and they decide most.
    QFETCH(QString, lineBreak);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(11);
    QStringList texts = manyTexts();
    // Lines that end exactly at the box's edge or a blank past it, breaks at either end.
    texts << "WWWWWWWWWW"
          << "WWWWWWWWWW W"
          << "\nWWWWW WWWWW\n"
          << "\n\n\n"
          << "a\n\nb";
    // decided counts the pairs storedDisplayLines answered for. wrapped counts those among them
    // whose text has no hard break but still has a second line, which can only come from wrapping.
    int decided = 0;
    int wrapped = 0;
    std::vector<StoredLine> lines;
    for (const int width : {40, 75, 94, 150, 219}) {
        for (const QString& text : texts) {
            // Each "\n" becomes the row's break before encoding, so CR LF, LF and lone CR storage
            // are each tried on every text.
            const QByteArray stored = cp1251::encode(QString(text).replace(u'\n', lineBreak));
            // The expected lines come from the decoded text with CR LF folded to one break. A lone
            // CR is left as it is, and displayLines treats it as a break.
            const QStringList expected = displayLines(
                cp1251::decode(stored).replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
                DisplayBox{font, width}, 4);
            // A false return means storedDisplayLines left this case undecided. It is skipped, not
            // failed, and counted by neither counter. lines is reused and read only after a true
            // return.
            if (!storedDisplayLines(stored, DisplayBox{font, width}, 4, lines))
                continue;
            const QStringList found = decodedLines(stored, lines);
            if (found != expected)
                QFAIL(qPrintable(QStringLiteral("width %1, \"%2\":\n%3\ndisplay lines:\n%4")
                                     .arg(width)
                                     .arg(text, found.join(u'|'), expected.join(u'|'))));
            ++decided;
            wrapped += !expected[1].isEmpty() && !text.contains(u'\n');
        }
    }
    // Boxes exactly as wide as a text up to one of its blanks, and a pixel either side.
    const QFontMetricsF metrics(font);
    for (const QString& text : {QStringLiteral("г. Санкт-Петербург, Невский проспект, д. 150"),
                                QStringLiteral("AVAVAV WWWWW ТАТАТА ffi Yo. 18:00 ВЫСТАВКА")}) {
        const QByteArray stored = cp1251::encode(text);
        for (qsizetype blank = text.indexOf(u' '); blank > 0;
             blank = text.indexOf(u' ', blank + 1)) {
            // The width of the text before the blank, rounded up to whole pixels. If "г." measured
            // 10.3 pixels, edge would be 11, and widths 10, 11 and 12 would be tried.
            const int edge = int(std::ceil(metrics.horizontalAdvance(text.left(blank))));
            for (const int width : {edge - 1, edge, edge + 1}) {
                const QStringList expected = displayLines(text, DisplayBox{font, width}, 4);
                if (!storedDisplayLines(stored, DisplayBox{font, width}, 4, lines))
                    continue;
                QCOMPARE(decodedLines(stored, lines), expected);
            }
        }
    }

    // With the 1000 generated texts plus the 5 added ones, all is 1005 × 5 = 5025. More than 3768
    // pairs must then be decided, and more than 1256 must wrap, so the agreement is not earned on
    // unwrapped texts alone.
    const int all = int(texts.size()) * 5;
    QVERIFY2(decided > all * 3 / 4, qPrintable(QStringLiteral("%1 of %2").arg(decided).arg(all)));
    QVERIFY(wrapped > all / 4);
}

// The widget tests need the QApplication this main creates.
QTEST_MAIN(TestDisplayLines)
#include "test_displaylines.moc"
