// What the recognizer does to the engine's lines before the field rules, on boxes and texts
// alone: which words make a number to read again and how two readings of it become one; lines
// run across the gutter between two columns parted and put in reading order.

#include "recognition/columnlines.h"
#include "recognition/numberreading.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Symbols of a text, each with the confidence at its place in `confidences` (100 past its end).
QList<OcrSymbol> symbols(const QString& text, const QList<float>& confidences = {})
{
    // Each character becomes its own symbol. confidences.value(i, 100) falls back to 100 where the
    // list is shorter, so an empty list makes every symbol fully sure.
    QList<OcrSymbol> out;
    for (qsizetype i = 0; i < text.size(); ++i)
        out.append({text.mid(i, 1), float(confidences.value(i, 100))});
    return out;
}

// A line of words set left to right at `height` pixels, one blank of `space` between words;
// "  " between two words puts a gap of `gap` there instead.
OcrLine line(const QString& text, int left, int top, int height = 40, int gap = 0, int space = 12)
{
    // text is simplified, so the double blank that asks for a gap never shows in made.text, only
    // in where the word boxes lie.
    OcrLine made;
    made.text = text.simplified();
    int x = left;
    for (const QString& chunk : text.split(u"  "_s)) {
        for (const QString& word : chunk.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // A word is half the height wide per character: a 4-letter word at height 40 is 80
            // pixels wide.
            const int width = int(word.size()) * height / 2;
            made.words.append({word, QRect(x, top, width, height), symbols(word)});
            // The line's box grows as the union of its word boxes, the same rule the columns test
            // checks on every part.
            made.box |= made.words.back().box;
            x += width + space;
        }
        // After each chunk the trailing space is taken back and the gap put in its place. For
        // "John Smith  221 Baker Street," at left 150, height 60, gap 200: "John" is 120 wide, so
        // x = 282; "Smith" is 150, so x = 444; then x = 444 + 200 - 12 = 632 for "221".
        x += gap - space;
    }
    return made;
}

// The texts of the lines in their order, so a whole ordering is compared at once.
QStringList texts(const QList<OcrLine>& lines)
{
    QStringList out;
    for (const OcrLine& l : lines)
        out.append(l.text);
    return out;
}

} // namespace

class TestOcrLines : public QObject
{
    Q_OBJECT
private slots:
    void numberRunsOfLine_data();
    void numberRunsOfLine();
    void mergedReadings_data();
    void mergedReadings();
    void columns_data();
    void columns();
};

void TestOcrLines::numberRunsOfLine_data()
{
    // A row lists each run's words joined by single blanks; an empty list means the line has no
    // run.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("runs");
    QTest::newRow("a phone after its label")
        << u"тел. +7 (495) 123-45-67"_s << QStringList{u"+7 (495) 123-45-67"_s};
    QTest::newRow("a letter read for a digit stays in the run")
        << u"моб. +7 (9l6) 765-43-21"_s << QStringList{u"+7 (9l6) 765-43-21"_s};
    QTest::newRow("a postal code, not the house number")
        << u"123456, г. Москва, ул. Ленина, д. 10, офис 205"_s << QStringList{u"123456,"_s};
    QTest::newRow("two numbers parted by a word")
        << u"+7 383 222 33 44 доб. 12345"_s << QStringList{u"+7 383 222 33 44"_s, u"12345"_s};
    QTest::newRow("too few digits") << u"тел. 12-34"_s << QStringList{};
    QTest::newRow("words of letters and digits") << u"London NW1 6XE, UK"_s << QStringList{};
    QTest::newRow("an e-mail address") << u"ivan12345@mail.ru"_s << QStringList{};
}

void TestOcrLines::numberRunsOfLine()
{
    QFETCH(QString, text);
    QFETCH(QStringList, runs);
    // The line is set at left 10, top 100, with the default height and spacing.
    const OcrLine read = line(text, 10, 100);
    QStringList found;
    // For each run the words from firstWord to lastWord inclusive are joined and their boxes
    // united, and the run's own box must equal that union.
    for (const NumberRun& run : numberRuns(read)) {
        QStringList words;
        QRect box;
        for (qsizetype i = run.firstWord; i <= run.lastWord; ++i) {
            words.append(read.words[i].text);
            box |= read.words[i].box;
        }
        QCOMPARE(run.box, box);
        found.append(words.join(QLatin1Char(' ')));
    }
    QCOMPARE(found, runs);
}

void TestOcrLines::mergedReadings_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QList<float>>("firstConfidences");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QList<float>>("secondConfidences");
    QTest::addColumn<QString>("merged");

    // sure is empty, so symbols() gives every character of the second reading confidence 100.
    const QList<float> sure;
    // The first reading is less sure of its "5" than the second of its "3".
    QList<float> doubtfulFive(24, 100);
    // The prefix before the "5" is 18 characters long, so index 18 is the "5": it drops to 96
    // while the second reading's "3" stays at 100.
    doubtfulFive[u"тел. +7 (383) 222-"_s.size()] = 96;
    QTest::newRow("the surer digit of two readings is taken")
        << u"тел. +7 (383) 222-53-44"_s << doubtfulFive << u"+7 (383) 222-33-44"_s << sure
        << u"тел. +7 (383) 222-33-44"_s;
    QTest::newRow("a less sure second reading changes nothing")
        << u"тел. +7 (383) 222-33-44"_s << sure << u"+7 (383) 222-53-44"_s << QList<float>(18, 60)
        << u"тел. +7 (383) 222-33-44"_s;
    QTest::newRow("the first reading's signs and blanks are kept")
        << u"+7 (383) 222-53-44"_s << QList<float>(18, 50) << u"+7(383)222 33 44."_s << sure
        << u"+7 (383) 222-33-44"_s;
    // The first reading has 11 digits (1+3+3+2+2) and the second 10, so the two are not aligned
    // and the first stands unchanged.
    QTest::newRow("readings of unlike digit counts are not aligned")
        << u"+7 (383) 222-53-44"_s << QList<float>(18, 50) << u"+7 (383) 22-33-44"_s << sure
        << u"+7 (383) 222-53-44"_s;
    QTest::newRow("nothing read the second time") << u"+7 (383) 222-53-44"_s << QList<float>(18, 50)
                                                  << QString() << sure << u"+7 (383) 222-53-44"_s;
}

void TestOcrLines::mergedReadings()
{
    QFETCH(QString, first);
    QFETCH(QList<float>, firstConfidences);
    QFETCH(QString, second);
    QFETCH(QList<float>, secondConfidences);
    QFETCH(QString, merged);

    // Built at the origin with confidence 100 everywhere; the loop below then gives each word its
    // row's confidences.
    OcrLine read = line(first, 0, 0);
    // Each word's symbols take their confidences from the line's places.
    qsizetype at = 0;
    for (OcrWord& word : read.words) {
        word.symbols = symbols(word.text, firstConfidences.mid(at, word.text.size()));
        at += word.text.size() + 1;
    }
    // Every row must give exactly one run, so runs[0] is the number being merged.
    const QList<NumberRun> runs = numberRuns(read);
    QCOMPARE(runs.size(), 1);
    // mergeNumberReading rewrites the line in place. It must return true exactly when the text
    // changed, and the words joined again must equal the new text, so text and words stay in step.
    const bool changed = mergeNumberReading(read, runs[0], symbols(second, secondConfidences));
    QCOMPARE(read.text, merged);
    QCOMPARE(changed, merged != first);
    QStringList words;
    for (const OcrWord& word : read.words)
        words.append(word.text);
    QCOMPARE(words.join(QLatin1Char(' ')), merged);
}

void TestOcrLines::columns_data()
{
    QTest::addColumn<QList<OcrLine>>("lines");
    QTest::addColumn<QStringList>("expected");

    // Two columns whose lines the engine ran together: the left column's pieces first.
    QTest::newRow("lines run across the gutter are parted, read column by column")
        << QList<OcrLine>{line(u"Tel. +44 20 7946 0958"_s, 700, 100),
                          line(u"Acme Widgets Ltd | Mob. +44 7700 900123"_s, 150, 160),
                          line(u"John Smith  221 Baker Street,"_s, 150, 230, 60, 200),
                          line(u"Head of Sales  London NW1 6XE, UK"_s, 150, 300, 40, 300)}
        << QStringList{u"Acme Widgets Ltd"_s,     u"John Smith"_s,
                       u"Head of Sales"_s,        u"Tel. +44 20 7946 0958"_s,
                       u"Mob. +44 7700 900123"_s, u"221 Baker Street,"_s,
                       u"London NW1 6XE, UK"_s};
    // The full-width line in the middle keeps its place between the groups: the pieces above it
    // are ordered column by column before it, and the pieces below come after it.
    QTest::newRow("a line across both columns keeps its place and ends the run")
        << QList<OcrLine>{line(u"Северный ветер, акционерное общество"_s, 100, 20),
                          line(u"Елена Смирнова  тел. +7 (812) 334-55-66"_s, 100, 100, 40, 150),
                          line(u"Менеджер"_s, 100, 160),
                          line(u"Ремонт и наладка станков, круглосуточно"_s, 100, 300),
                          line(u"Москва  Казань"_s, 100, 360, 40, 400)}
        << QStringList{u"Северный ветер, акционерное общество"_s,
                       u"Елена Смирнова"_s,
                       u"Менеджер"_s,
                       u"тел. +7 (812) 334-55-66"_s,
                       u"Ремонт и наладка станков, круглосуточно"_s,
                       u"Москва"_s,
                       u"Казань"_s};
    // Word spacing of 30 without any double-blank gap: the lines must come out exactly as given.
    QTest::newRow("one column with wide word spacing is left as read")
        << QList<OcrLine>{line(u"ООО «Ромашка»"_s, 300, 20), line(u"Иванов Иван"_s, 200, 100),
                          line(u"тел. +7 (495) 123-45-67"_s, 100, 160, 40, 0, 30)}
        << QStringList{u"ООО «Ромашка»"_s, u"Иванов Иван"_s, u"тел. +7 (495) 123-45-67"_s};
    // A "|" at the end or the start of a line must not split it.
    QTest::newRow("a stroke at a line's end parts nothing")
        << QList<OcrLine>{line(u"John Smith |"_s, 100, 20), line(u"| Head of Sales"_s, 100, 80)}
        << QStringList{u"John Smith |"_s, u"| Head of Sales"_s};
}

void TestOcrLines::columns()
{
    QFETCH(QList<OcrLine>, lines);
    QFETCH(QStringList, expected);
    // linesByColumns returns new lines, parts of the input or the input lines themselves, in the
    // order they are to be read.
    const QList<OcrLine> ordered = linesByColumns(lines);
    QCOMPARE(texts(ordered), expected);
    // A part's box is its words' boxes together.
    for (const OcrLine& part : ordered) {
        QRect box;
        for (const OcrWord& word : part.words)
            box |= word.box;
        QCOMPARE(part.box, box);
    }
}

QTEST_GUILESS_MAIN(TestOcrLines)
#include "test_ocrlines.moc"
