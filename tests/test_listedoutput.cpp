// The page and the print of chosen list lines, written card by card: the same bytes and lines as
// the cards found one by one and written with the page's and the print text's own pieces, and a
// job stopped at its start, middle or end leaves the files as they were.

#include "output/htmlpage.h"
#include "output/listedoutput.h"
#include "output/printjob.h"
#include "output/printtext.h"
#include "platform/fontchoice.h"
#include "store/cardfile.h"
#include "store/cardlisting.h"
#include "store/cardlistkey.h"
#include "testfiles.h"

#include <QDir>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <numeric>

namespace {

// Answers every call, recording it, and says stop at call `stopAt` (0 is the first).
class ScriptedProgress : public JobProgress
{
public:
    explicit ScriptedProgress(qsizetype stopAt = -1) : m_stopAt(stopAt) {}
    bool advance(qint64 done, qint64 total) override
    {
        calls.push_back({done, total});
        return qsizetype(calls.size()) - 1 != m_stopAt;
    }
    std::vector<std::pair<qint64, qint64>> calls;

private:
    qsizetype m_stopAt;
};

CardRecord card(const QString& surname, const QString& givenNames, const QString& organization,
                const QString& address = {}, const QString& comments = {},
                const QString& phone = {})
{
    CardRecord record;
    record.setText(CardField::Surname, surname);
    record.setText(CardField::GivenNames, givenNames);
    record.setText(CardField::Organization, organization);
    record.setText(CardField::Position, QStringLiteral("Инженер"));
    record.setText(CardField::Address, address);
    record.setText(CardField::Comments, comments);
    record.setText(CardField::Phone, phone);
    record.setText(CardField::BirthDate, QStringLiteral("01.02.1970"));
    record.setText(CardField::EMail, surname.toLower() + QStringLiteral("@mail.ru"));
    return record;
}

// Cards with values to escape, boxes that break and wrap, and two cards under one key (the
// later one is shown).
QList<CardRecord> someCards()
{
    return {
        card("Петров", "Пётр", "Ромашка & <Ко>", "Москва\r\nул. Мира, 1\r\nкв. 5\r\nподъезд 2",
             "Звонить после 18:00, по будням, кроме пятницы, и никогда в выходные дни",
             "123-45-67\r\n765-43-21"),
        card("Иванов", "Иван Петрович", "\"Завод\"", "Санкт-Петербург, Невский проспект, д. 150",
             "", "+7 (495)\t000-00-00"),
        card("Сидоров", "Сидор", "Первая запись"),
        card("Smith", "John", "Acme", "221B Baker Street", "Встреча на выставке"),
        card("Сидоров", "Сидор", "Вторая запись"),
        card("Орлова", "Анна", "", "", "Знакомый Петрова\r\nпо работе"),
        // Characters the print's face may lack or only shaping places: a tab, the euro sign,
        // the numero sign.
        card("Кузнецов", "Игорь", "Цена 100 €", "ул. Мира, д. 3", "№ 5\tвход со двора"),
    };
}

CardBoxes boxes()
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(11);
    QFont italic = font;
    italic.setItalic(true);
    return CardBoxes{{font, 150}, {font, 90}, {italic, 200}};
}

// A card file and its listing in the list's order (here by key bytes; lines with equal keys
// stand together and show the last card under their key).
struct Fixture
{
    Fixture()
    {
        fileName = dir.filePath(QStringLiteral("cards.kcf"));
        write(someCards());
        file.bind(fileName);
        file.openExisting();
        listCards(
            file, [](CardRecordView) { return true; }, listing);
        LargeVector<quint32> order(std::size_t(listing.size()));
        std::iota(order.begin(), order.end(), 0u);
        std::stable_sort(order.begin(), order.end(),
                         [&](quint32 a, quint32 b) { return listing.key(a) < listing.key(b); });
        listing.reorder(order);
    }
    void write(const QList<CardRecord>& cards)
    {
        testfiles::writeFile(fileName, testfiles::bytesOf(cards));
    }
    std::vector<qsizetype> allLines() const
    {
        std::vector<qsizetype> lines(std::size_t(listing.size()));
        std::iota(lines.begin(), lines.end(), 0);
        return lines;
    }
    // Today's way: each line's card found by a scan for its text.
    std::vector<CardRecord> cardsOf(const std::vector<qsizetype>& lines)
    {
        std::vector<CardRecord> cards;
        for (const qsizetype line : lines) {
            if (const std::optional<ListedCard> found = findListedCard(file, listing.text(line)))
                cards.push_back(found->record);
        }
        return cards;
    }
    QStringList folder() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir dir;
    QString fileName;
    CardFile file;
    CardListing listing;
};

} // namespace

class TestListedOutput : public QObject
{
    Q_OBJECT
private slots:
    // The faces the program prints with, as it sets them at its start.
    void initTestCase() { fontchoice::installSubstitutions(); }
    void sameOutputAsCardByCard_data();
    void sameOutputAsCardByCard();
    void cancelLeavesTheFilesAsTheyWere_data();
    void cancelLeavesTheFilesAsTheyWere();
    void printToAFileReplacesItWhole();
    void printedTextReadsBackLineForLine();
};

void TestListedOutput::sameOutputAsCardByCard_data()
{
    QTest::addColumn<QList<qsizetype>>("lines");
    QTest::addColumn<bool>("changeFile");
    QTest::newRow("all lines") << QList<qsizetype>{0, 1, 2, 3, 4, 5} << false;
    QTest::newRow("some lines, both of one key") << QList<qsizetype>{1, 3, 4} << false;
    QTest::newRow("no line") << QList<qsizetype>{} << false;
    // Another program rewrote the file since it was listed: the cards are found by their keys.
    QTest::newRow("file changed since listed") << QList<qsizetype>{0, 1, 2, 3, 4, 5} << true;
}

void TestListedOutput::sameOutputAsCardByCard()
{
    QFETCH(QList<qsizetype>, lines);
    QFETCH(bool, changeFile);
    Fixture f;
    const std::vector<qsizetype> chosen(lines.begin(), lines.end());
    if (changeFile) {
        QList<CardRecord> changed = someCards();
        changed.removeAt(1);                                   // Иванов gone
        changed.append(card("Петров", "Пётр", "Новая фирма")); // a later card under a key
        f.write(changed);
    }
    const std::vector<CardRecord> cards = f.cardsOf(chosen);
    QCOMPARE(qsizetype(cards.size()), qsizetype(chosen.size()) - (changeFile ? 1 : 0));

    QByteArray expectedPage = htmlHead();
    PrintText expectedText;
    for (const CardRecord& record : cards) {
        expectedPage += htmlCard(cardOutputValues(record, boxes()));
        expectedText.appendCard(cardOutputValues(record, boxes()));
    }
    expectedPage += htmlTail();

    const QString page = f.dir.filePath(QStringLiteral("kardoli.html"));
    ScriptedProgress progress;
    writeHtmlPage(page, f.file, f.listing, chosen, boxes(), &progress);
    QCOMPARE(testfiles::readFile(page), expectedPage);
    // One report before the first line and one after each.
    QCOMPARE(qsizetype(progress.calls.size()), qsizetype(chosen.size()) + 1);
    for (std::size_t i = 0; i < progress.calls.size(); ++i)
        QCOMPARE(progress.calls[i], std::make_pair(qint64(i), qint64(chosen.size())));

    std::vector<PrintLine> printed;
    forEachPrintLine(f.file, f.listing, chosen, boxes(),
                     [&](const PrintLine& line) { printed.push_back(line); });
    QCOMPARE(printed.size(), expectedText.lines().size());
    for (std::size_t i = 0; i < printed.size(); ++i) {
        QCOMPARE(printed[i].text, expectedText.lines()[i].text);
        QVERIFY2(printed[i].format == expectedText.lines()[i].format, qPrintable(printed[i].text));
    }
}

void TestListedOutput::cancelLeavesTheFilesAsTheyWere_data()
{
    QTest::addColumn<bool>("print");
    QTest::addColumn<int>("stopAt"); // the progress call that says stop; -1 the last
    QTest::addColumn<bool>("fileBefore");
    QTest::newRow("page, at its start") << false << 0 << true;
    QTest::newRow("page, in its middle") << false << 3 << true;
    QTest::newRow("page, at its end") << false << -1 << true;
    QTest::newRow("page, none before") << false << 3 << false;
    QTest::newRow("print, at its start") << true << 0 << true;
    QTest::newRow("print, in its middle") << true << 3 << true;
    QTest::newRow("print, at its end") << true << -1 << true;
    QTest::newRow("print, none before") << true << 3 << false;
}

void TestListedOutput::cancelLeavesTheFilesAsTheyWere()
{
    QFETCH(bool, print);
    QFETCH(int, stopAt);
    QFETCH(bool, fileBefore);
    Fixture f;
    const std::vector<qsizetype> lines = f.allLines();
    const QString target =
        f.dir.filePath(print ? QStringLiteral("cards.pdf") : QStringLiteral("kardoli.html"));
    const QByteArray old("an output written before");
    if (fileBefore)
        testfiles::writeFile(target, old);
    const QStringList folderBefore = f.folder();
    ScriptedProgress progress(stopAt < 0 ? qsizetype(lines.size()) : stopAt);

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(target);
    bool cancelled = false;
    try {
        if (print)
            printCards(printer, f.file, f.listing, lines, boxes(), &progress);
        else
            writeHtmlPage(target, f.file, f.listing, lines, boxes(), &progress);
    } catch (const JobCancelled&) {
        cancelled = true;
    }
    QVERIFY(cancelled);
    QCOMPARE(progress.calls.back().first, stopAt < 0 ? qint64(lines.size()) : qint64(stopAt));
    QCOMPARE(f.folder(), folderBefore); // nothing new, no temporary file left
    QCOMPARE(testfiles::readFile(target), fileBefore ? old : QByteArray());
    QCOMPARE(printer.outputFileName(), target);
}

void TestListedOutput::printToAFileReplacesItWhole()
{
    Fixture f;
    const QString target = f.dir.filePath(QStringLiteral("cards.pdf"));
    testfiles::writeFile(target, "an output written before");
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    const QFile::Permissions permissions = QFile::permissions(target);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(target);
    const QStringList folderBefore = f.folder();
    printCards(printer, f.file, f.listing, f.allLines(), boxes());
    const QByteArray pdf = testfiles::readFile(target);
    QVERIFY(pdf.startsWith("%PDF"));
    QVERIFY(pdf.trimmed().endsWith("%%EOF"));
    QCOMPARE(f.folder(), folderBefore);
    QCOMPARE(QFile::permissions(target), permissions);
    QCOMPARE(printer.outputFileName(), target);
    QCOMPARE(printer.outputFormat(), QPrinter::PdfFormat);
}

void TestListedOutput::printedTextReadsBackLineForLine()
{
    // The print text as a PDF reader extracts it: every line in order, whichever way it was
    // drawn.
    Fixture f;
    std::vector<PrintLine> expected;
    forEachPrintLine(f.file, f.listing, f.allLines(), boxes(),
                     [&](const PrintLine& line) { expected.push_back(line); });
    const QString target = f.dir.filePath(QStringLiteral("cards.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(target);
    printCards(printer, f.file, f.listing, f.allLines(), boxes());

    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), target, "-"});
    QVERIFY(pdftotext.waitForFinished(30000));
    QCOMPARE(pdftotext.exitCode(), 0);
    // The reader spaces words its own way: blanks are compared as one.
    auto collapsed = [](QString text) {
        return text.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "))
            .trimmed();
    };
    QStringList read;
    for (const QString& line : QString::fromUtf8(pdftotext.readAllStandardOutput()).split(u'\n')) {
        if (!collapsed(line).isEmpty())
            read.append(collapsed(line));
    }
    QStringList printed;
    for (const PrintLine& line : expected)
        printed.append(collapsed(line.text));
    QCOMPARE(read, printed);
}

QTEST_MAIN(TestListedOutput)
#include "test_listedoutput.moc"
