/*
 * Tests the HTML page output: the fixed text and line lengths of a card, escaping into the
 * Windows-1251 code page, the address and phone boxes joined into one cell, line breaks inside
 * values, and HtmlPageWriter, which replaces the page file only when commit is called and reports
 * failures as OutputError. File faults are injected through fileio to fail chosen flushes. The
 * last test checks that appendHtmlCard, writing straight from a record's bytes, matches htmlCard
 * over the values the card shows.
 */
#include "output/htmlpage.h"
#include "output/outputerror.h"
#include "store/cp1251.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Address, phone and comments are lists of four empty lines and every other value is empty, so the
// page holds only the fixed pieces of each line.
CardOutputValues emptyCard()
{
    CardOutputValues card;
    card.address = card.phone = card.comments = QStringList(4, QString());
    return card;
}

// Splitting on LF leaves an empty piece after the final LF; dropping it makes the count equal the
// page's lines, and each line keeps its CR.
QList<QByteArray> linesOf(const QByteArray& bytes)
{
    QList<QByteArray> lines = bytes.split('\n');
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

class TestHtmlPage : public QObject
{
    Q_OBJECT
private slots:
    void fixedPiecesOfAnEmptyCard();
    void valuesAreEscaped_data();
    void valuesAreEscaped();
    void boxesJoinThreeLines();
    void lineBreaksInValuesEndNoLineOfThePage_data();
    void lineBreaksInValuesEndNoLineOfThePage();
    void pageIsReplacedOnlyByItsCommit();
    void largePageGoesToTheDiskAsItIsWritten();
    void cardFromItsRecordIsTheCardShown_data();
    void cardFromItsRecordIsTheCardShown();
};

void TestHtmlPage::fixedPiecesOfAnEmptyCard()
{
    // The lengths of the fixed pieces of every line, so every blank is accounted for.
    const QList<int> expected{54, 85, 37, 48, 15, 38, 77, 15, 38, 34,
                              15, 76, 89, 91, 73, 52, 10, 11, 24};
    // An empty card must give exactly 19 lines, one per expected length.
    const QList<QByteArray> lines = linesOf(htmlCard(emptyCard()));
    QCOMPARE(lines.size(), expected.size());
    for (int i = 0; i < lines.size(); ++i) {
        // Each line must end in CR, and the length check skips that CR so only the fixed text is
        // counted.
        QVERIFY2(lines[i].endsWith('\r'), qPrintable(QString::number(i + 1)));
        QCOMPARE(lines[i].size() - 1, expected[i]);
    }
    // The head declares its character set, its other bytes as they were.
    QCOMPARE(htmlHead(),
             cp1251::encode(u"<html><head><meta charset=\"windows-1251\">"
                            u"<title>Визитки</title></head><body BGCOLOR=#55AAEE>\r\n"));
    QCOMPARE(htmlTail(), QByteArray("</body></html>\r\n"));
    // Index 15 is the e-mail line: the address appears twice, in the link and in the text, both
    // empty here.
    QCOMPARE(lines[15], QByteArray("     <A HREF=\"mailto:\"</A><font size=-1></font></td>\r"));
}

void TestHtmlPage::valuesAreEscaped_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("markup") << "<b>Рога & копыта</b>"
                            << cp1251::encode(u"&lt;b&gt;Рога &amp; копыта&lt;/b&gt;");
    QTest::newRow("quotes") << "a\"b" << QByteArray("a&quot;b");
    // A character outside the code page becomes a decimal numeric reference, while one inside it
    // is written as its single code-page byte.
    QTest::newRow("outside the code page") << "✓ №" << QByteArray("&#10003; \xb9");
    QTest::newRow("plain") << "Иванов" << cp1251::encode(u"Иванов");
}

void TestHtmlPage::valuesAreEscaped()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, written);
    QCOMPARE(htmlText(value), written);

    // The e-mail address is escaped in the link as well as in the text.
    CardOutputValues card = emptyCard();
    card.email = value;
    // The same escaped bytes must appear in both places, so markup in an address cannot end the
    // link early.
    QCOMPARE(linesOf(htmlCard(card))[15], "     <A HREF=\"mailto:" + written +
                                              "\"</A><font size=-1>" + written + "</font></td>\r");
}

void TestHtmlPage::boxesJoinThreeLines()
{
    CardOutputValues card = emptyCard();
    // Only the first three lines are joined, with BR between them: "1", "" and "3" give
    // "1<BR><BR>3", and "4" is not written.
    card.address = QStringList{"1", "", "3", "4"};
    // Three empty phone lines still give two separators, so the phone cell reads "<BR><BR>".
    card.phone = QStringList{"", "", "", ""};
    const QList<QByteArray> lines = linesOf(htmlCard(card));
    QCOMPARE(lines[11],
             QByteArray("     <tr><td WIDTH=\"70%\"><font face=\"Arial Cyr\" size=-1>1<BR><BR>3"
                        "</font></td>\r"));
    QCOMPARE(lines[12], QByteArray("     <td WIDTH=\"30%\" ALIGN=RIGHT><font face=\"Arial Cyr\" "
                                   "size=-1><BR><BR></font></td></tr>\r"));
}

void TestHtmlPage::lineBreaksInValuesEndNoLineOfThePage_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("LF") << "01.01\n1970";
    QTest::newRow("CR LF") << "01.01\r\n1970";
    QTest::newRow("CR") << "01.01\r1970";
}

void TestHtmlPage::lineBreaksInValuesEndNoLineOfThePage()
{
    // Every line of the page ends in CR LF and a card keeps its 19 lines; a value's lines show
    // one under the other.
    QFETCH(QString, value);
    CardOutputValues card = emptyCard();
    card.birthDate = value;
    card.organization = value;
    card.email = QStringLiteral("ivanov@\nmail.ru");
    const QByteArray page = htmlCard(card);
    // Exactly 19 LF, 19 CRLF and 19 CR means no break from a value reached the page as a bare CR
    // or LF.
    QCOMPARE(page.count('\n'), 19);
    QCOMPARE(page.count("\r\n"), 19);
    QCOMPARE(page.count('\r'), 19);
    const QList<QByteArray> lines = linesOf(page);
    QCOMPARE(lines[3],
             QByteArray("     <b><font color=\"#000099\">01.01<BR>1970&nbsp; </font></b>\r"));
    QCOMPARE(lines[14],
             QByteArray("     <td VALIGN=TOP WIDTH=\"30%\" ALIGN=RIGHT><HR><font size=-1>"
                        "01.01<BR>1970</font><BR>\r"));
    QCOMPARE(lines[15], QByteArray("     <A HREF=\"mailto:ivanov@mail.ru\"</A><font size=-1>"
                                   "ivanov@<BR>mail.ru</font></td>\r"));
}

void TestHtmlPage::pageIsReplacedOnlyByItsCommit()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString page = dir.filePath(QStringLiteral("kardoli.html"));
    const auto contents = [&] {
        QFile f(page);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // Hidden files are listed too, so a leftover temporary file from a writer would be caught.
    const auto files = [&] { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); };
    {
        HtmlPageWriter writer(page);
        writer.addCard(emptyCard());
        writer.commit();
    }
    const QByteArray written = htmlHead() + htmlCard(emptyCard()) + htmlTail();
    QCOMPARE(contents(), written);

    // A page given up half-way (a card that could not be read) leaves the one before, alone.
    {
        HtmlPageWriter writer(page);
        writer.addCard(emptyCard());
        writer.addCard(emptyCard());
    }
    QCOMPARE(contents(), written);
    QCOMPARE(files(), QStringList{QStringLiteral("kardoli.html")});

    // A page that cannot be created is named in the message, with the reason in Russian.
    const QString inMissingFolder = dir.filePath(QStringLiteral("нет/kardoli.html"));
    // The constructor must throw when the file cannot be created, so no writer exists to add cards
    // to.
    try {
        HtmlPageWriter writer(inMissingFolder);
        QFAIL("a page was begun in a missing folder");
    } catch (const OutputError& e) {
        // The message names the path with native separators.
        QCOMPARE(e.message(),
                 QStringLiteral("Не удалось создать файл \"%1\": Файл или папка не существует.")
                     .arg(QDir::toNativeSeparators(inMissingFolder)));
    }
}

void TestHtmlPage::largePageGoesToTheDiskAsItIsWritten()
{
    // A page of several windows is flushed window by window while it is written: it still
    // reads back whole, and a window that does not reach the disk fails the page as a failed
    // write does, leaving the page before it.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString page = dir.filePath(QStringLiteral("kardoli.html"));
    CardOutputValues card = emptyCard();
    // Each '&' is escaped to five bytes, so this card is large and a few cards fill a stream
    // window.
    card.comments = QStringList{QString(4000, u'ж'), QString(4000, u'&'), QString()};
    const QByteArray cardBytes = htmlCard(card);
    // One card more than fits in three stream windows guarantees the window flushes happen before
    // commit.
    const qsizetype cards = 3 * fileio::AtomicFile::StreamWindow / cardBytes.size() + 1;
    QByteArray expected = htmlHead();
    for (qsizetype i = 0; i < cards; ++i)
        expected += cardBytes;
    expected += htmlTail();
    const QByteArray old = htmlHead() + htmlTail();
    const auto writePage = [&]() -> QString {
        try {
            HtmlPageWriter writer(page);
            for (qsizetype i = 0; i < cards; ++i)
                writer.addCard(card);
            writer.commit();
        } catch (const OutputError& e) {
            return e.message();
        }
        return QString();
    };
    const auto contents = [&] {
        QFile f(page);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };

    // Clears injected faults and the call counts, so the flush count below covers this write only.
    fileio::clearFaults();
    QCOMPARE(writePage(), QString());
    QCOMPARE(contents(), expected);
    QVERIFY(fileio::callCount(fileio::Operation::Flush) >= 3); // two windows, then the commit

    // Failing the first or the second flush with EIO must give the write-error message and leave
    // the old page, with no other file left behind.
    for (const int n : {1, 2}) {
        QFile::remove(page);
        QFile f(page);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(old);
        f.close();
        fileio::clearFaults();
        fileio::failNth(fileio::Operation::Flush, n, EIO);
        QCOMPARE(writePage(), outputErrorText(QStringLiteral("Ошибка записи в файл"), page,
                                              fileio::reason(EIO)));
        // Faults are cleared before reading the page back, so the read itself cannot be failed.
        fileio::clearFaults();
        QCOMPARE(contents(), old);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("kardoli.html")});
    }
}

void TestHtmlPage::cardFromItsRecordIsTheCardShown_data()
{
    // Stored bytes of one field (the e-mail address also goes into the link).
    QTest::addColumn<QByteArray>("stored");
    // Bytes 1 to 255 in order, so every non-zero byte is decoded and escaped at least once.
    QByteArray everyByte;
    for (int b = 1; b < 256; ++b)
        everyByte += char(b);
    QTest::newRow("every byte but zero, 0x98 among them") << everyByte;
    QTest::newRow("a zero byte inside") << QByteArray("ab\0cd", 5);
    QTest::newRow("markup") << QByteArray("<b>\"Ромашка\" & Ко</b>");
    QTest::newRow("line breaks of every kind") << QByteArray("a\r\nb\rc\nd\r\r\ne\r\n\nf\n\rg\r");
    QTest::newRow("a break at each end") << QByteArray("\r\nmid\n");
    QTest::newRow("returns before a break") << QByteArray("a\r\r\r\nb\r\r\r\r\nc\r\r");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("one line in every box") << QByteArray("ул. Мира, 1");
    QTest::newRow("wrapped in every box")
        << QByteArray("г. Санкт-Петербург, Невский проспект, д. 150, кв. 25, подъезд 3");
}

void TestHtmlPage::cardFromItsRecordIsTheCardShown()
{
    // The page written from a record's bytes is byte for byte the page of the values the card
    // shows, decoded and laid out.
    QFETCH(QByteArray, stored);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(11);
    // The three boxes share one font with different widths, so the long address row wraps
    // differently in each.
    const CardBoxes boxes{{font, 150}, {font, 90}, {font, 200}};
    // Each field in turn takes the raw bytes while the others hold fixed values with markup and a
    // CRLF, so a field read in the wrong place would show up in the comparison.
    for (const CardField field :
         {CardField::Organization, CardField::Surname, CardField::GivenNames, CardField::Position,
          CardField::Address, CardField::Phone, CardField::Comments, CardField::BirthDate,
          CardField::EMail}) {
        CardRecord record;
        record.setText(CardField::Surname, QStringLiteral("Петров"));
        record.setText(CardField::Address, QStringLiteral("Москва\r\nул. Мира, 1 & 2"));
        record.setText(CardField::Comments, QStringLiteral("<по работе>"));
        record.setRawText(field, stored);
        QByteArray fromRecord;
        appendHtmlCard(fromRecord, record, boxes);
        // The page written straight from the record must equal the page built from the decoded,
        // laid-out values.
        QCOMPARE(fromRecord, htmlCard(cardOutputValues(record, boxes)));
    }
}

// Laying out the boxes measures fonts.
QTEST_MAIN(TestHtmlPage)
#include "test_htmlpage.moc"
