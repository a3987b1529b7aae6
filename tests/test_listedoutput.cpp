// The page and the print of chosen list lines, written card by card: the same bytes and lines as
// the cards found one by one and written with the page's and the print text's own pieces, and a
// job stopped at its start, middle or end leaves the files as they were.

#include "output/htmlpage.h"
#include "output/listedoutput.h"
#include "output/outputerror.h"
#include "output/pdfwriter.h"
#include "output/printjob.h"
#include "output/printtext.h"
#include "platform/fontchoice.h"
#include "store/cardfile.h"
#include "store/cardlisting.h"
#include "store/cardlistkey.h"
#include "store/fileio.h"
#include "testfiles.h"

#include <QDir>
#include <QGlyphRun>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <numeric>

Q_DECLARE_METATYPE(fileio::Operation)
Q_DECLARE_METATYPE(PrintLine)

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

// Cards enough for several pages, Russian and English, each with a line wider than the page in
// every format of the print: the organisation (10 points), the name (14 points, bold) and a
// comment (14 points, italic) that runs on without a blank.
QList<CardRecord> manyCards()
{
    QList<CardRecord> cards;
    for (int i = 0; i < 30; ++i) {
        const QString n = QString::number(i);
        cards.append(card(QStringLiteral("Кузнецова-Преображенская-Архангельская") + n,
                          QStringLiteral("Анастасия Владимировна Константинопольская"),
                          QStringLiteral("Общество с ограниченной ответственностью «Научно-"
                                         "производственное объединение Северо-Западные "
                                         "энергетические системы» ") +
                              n,
                          QStringLiteral("Санкт-Петербург\r\nНевский проспект, д. ") + n,
                          QStringLiteral("Позвонить_до_пятницы_и_напомнить_о_встрече_на_"
                                         "выставке_в_Экспоцентре"),
                          QStringLiteral("+7 (812) 555-01-") + n));
        cards.append(card(QStringLiteral("Smith") + n, QStringLiteral("John Jacob"),
                          QStringLiteral("International Business Machines Corporation, "
                                         "Research Division, Zurich Laboratory, "
                                         "Rueschlikon ") +
                              n,
                          QStringLiteral("221B Baker Street, London"),
                          QStringLiteral("Met at the exhibition"),
                          QStringLiteral("+44 20 7946 0") + n));
    }
    return cards;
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
    explicit Fixture(const QList<CardRecord>& cards = someCards())
    {
        fileName = dir.filePath(QStringLiteral("cards.kcf"));
        write(cards);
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

QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        testfiles::fail(program + QStringLiteral(" failed: ") +
                        QString::fromUtf8(process.readAllStandardError()));
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString collapsedBlanks(QString text)
{
    return text.replace(QRegularExpression(QStringLiteral("[ \\t]+")), QStringLiteral(" "));
}

// The lines of pdfinfo that tell the pages: their count and size.
QStringList pageFacts(const QString& pdf)
{
    QStringList facts;
    for (const QString& line : run(QStringLiteral("pdfinfo"), {pdf}).split(u'\n')) {
        if (line.startsWith(QStringLiteral("Pages:")) ||
            line.startsWith(QStringLiteral("Page size:")))
            facts.append(line);
    }
    return facts;
}

struct WordBox
{
    QString text;
    QRectF box;
};

// The words of the first pages with their boxes, as pdftotext -bbox finds them.
std::vector<WordBox> wordBoxes(const QString& pdf)
{
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"(-?[\\d.]+)\" yMin=\"(-?[\\d.]+)\" xMax=\"(-?[\\d.]+)\" "
                       "yMax=\"(-?[\\d.]+)\">([^<]*)</word>"));
    std::vector<WordBox> words;
    const QString html =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-l"),
                                          QStringLiteral("2"), pdf, QStringLiteral("-")});
    for (const QRegularExpressionMatch& m : word.globalMatch(html)) {
        words.push_back(
            {m.captured(5), QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                   QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))});
    }
    return words;
}

// Prints `lines` of the fixture's listing to `pdf` on a printer set up as the user would.
// The first page as a grey picture at 72 dots an inch.
QImage firstPage(const QString& pdf)
{
    const QString picture = pdf + QStringLiteral(".page");
    run(QStringLiteral("pdftoppm"),
        {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-gray"),
         QStringLiteral("-singlefile"), QStringLiteral("-l"), QStringLiteral("1"), pdf, picture});
    QImage image(picture + QStringLiteral(".pgm"));
    if (image.isNull())
        testfiles::fail(QStringLiteral("pdftoppm drew no page of ") + pdf);
    return image.convertToFormat(QImage::Format_Grayscale8);
}

// Pixels that are ink on one picture and paper on the other.
int differingPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return a.width() * a.height();
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uchar* left = a.constScanLine(y);
        const uchar* right = b.constScanLine(y);
        for (int x = 0; x < a.width(); ++x)
            count += std::abs(int(left[x]) - int(right[x])) > 128;
    }
    return count;
}

// Prints `lines` of the fixture's listing, then `extra`, to `pdf` on a printer set up as the
// user would.
void printTo(const QString& pdf, PrintJob::PdfEngine engine, Fixture& f, QPageSize::PageSizeId size,
             QPageLayout::Orientation orientation, const std::vector<qsizetype>& lines,
             const QList<PrintLine>& extra)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setPageSize(QPageSize(size));
    printer.setPageOrientation(orientation);
    PrintJob job(printer, engine);
    forEachPrintLine(f.file, f.listing, lines, boxes(),
                     [&](const PrintLine& line) { job.print(line); });
    for (const PrintLine& line : extra)
        job.print(line);
    job.finish();
}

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
    void ownPdfReadsAsQtsEngineDoes_data();
    void ownPdfReadsAsQtsEngineDoes();
    void writerDrawsAFaceAsQtsEngineDoes_data();
    void writerDrawsAFaceAsQtsEngineDoes();
    void printWriteFailureLeavesTheOldFile_data();
    void printWriteFailureLeavesTheOldFile();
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

void TestListedOutput::ownPdfReadsAsQtsEngineDoes_data()
{
    QTest::addColumn<QList<CardRecord>>("cards");
    QTest::addColumn<int>("lineCount"); // of the listing's first lines printed; -1 all
    QTest::addColumn<QPageSize::PageSizeId>("size");
    QTest::addColumn<QPageLayout::Orientation>("orientation");
    QTest::addColumn<QList<PrintLine>>("extra"); // lines printed after the cards
    QTest::newRow("Russian and English, a tab and signs the face may lack, A4")
        << someCards() << -1 << QPageSize::A4 << QPageLayout::Portrait << QList<PrintLine>{};
    QTest::newRow("lines broken at the width, page breaks, A4")
        << manyCards() << -1 << QPageSize::A4 << QPageLayout::Portrait << QList<PrintLine>{};
    QTest::newRow("lines broken at the width, page breaks, Letter landscape")
        << manyCards() << -1 << QPageSize::Letter << QPageLayout::Landscape << QList<PrintLine>{};
    QTest::newRow("no card: one empty page")
        << someCards() << 0 << QPageSize::A4 << QPageLayout::Portrait << QList<PrintLine>{};
    // Formats the print text does not use today, drawn as the painter draws them; characters the
    // face lacks, drawn in another face.
    const QString wide = QStringLiteral("Подчёркнутая строка, которая не умещается на странице и "
                                        "переносится на следующую строку в своём формате");
    QTest::newRow("underline, strike-out, other sizes, characters of other faces")
        << someCards() << 1 << QPageSize::A4 << QPageLayout::Portrait
        << QList<PrintLine>{
               {QStringLiteral("Подчёркнуто: underlined"), {10, false, false, true, false}},
               {QStringLiteral("Зачёркнуто: struck out"), {14, true, false, false, true}},
               {QStringLiteral("Both, italic"), {12, false, true, true, true}},
               {wide, {14, true, false, true, false}},
               {QStringLiteral("Другие знаки: ∑ ☺ ≠ ∞"), {10, false, false, false, false}},
           };
}

void TestListedOutput::ownPdfReadsAsQtsEngineDoes()
{
    // The PDF file our writer makes reads as the one Qt's engine paints from the same lines: the
    // same pages, the same text plain and laid out (each page's lines, broken where the engine's
    // were), and the words where they were.
    QFETCH(QList<CardRecord>, cards);
    QFETCH(int, lineCount);
    QFETCH(QPageSize::PageSizeId, size);
    QFETCH(QPageLayout::Orientation, orientation);
    QFETCH(QList<PrintLine>, extra);
    Fixture f(cards);
    std::vector<qsizetype> lines = f.allLines();
    if (lineCount >= 0)
        lines.resize(std::size_t(lineCount));
    const QString own = f.dir.filePath(QStringLiteral("own.pdf"));
    const QString qts = f.dir.filePath(QStringLiteral("qt.pdf"));
    printTo(own, PrintJob::PdfEngine::Own, f, size, orientation, lines, extra);
    printTo(qts, PrintJob::PdfEngine::Qt, f, size, orientation, lines, extra);
    // The file is ours: its fonts carry our subset names.
    QVERIFY(lineCount == 0 || testfiles::readFile(own).contains("/BaseFont /KDLAAA+"));

    QCOMPARE(pageFacts(own), pageFacts(qts));
    QVERIFY(pageFacts(own).size() == 2);
    QCOMPARE(run(QStringLiteral("pdftotext"), {own, QStringLiteral("-")}),
             run(QStringLiteral("pdftotext"), {qts, QStringLiteral("-")}));
    // Qt's engine reads its blank back as a tab, which the laid-out text widens by one blank in
    // every run of them; ours reads back as the blanks printed. Runs of blanks count as one.
    const QString layout =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), own, QStringLiteral("-")});
    QCOMPARE(collapsedBlanks(layout),
             collapsedBlanks(run(QStringLiteral("pdftotext"),
                                 {QStringLiteral("-layout"), qts, QStringLiteral("-")})));
    QVERIFY(!layout.contains(u'\t'));
    // Drawn alike: glyphs, underlines and strike-outs on the same pixels.
    const int differing = differingPixels(firstPage(own), firstPage(qts));
    QVERIFY2(differing <= 20, qPrintable(QString::number(differing)));

    const std::vector<WordBox> ownWords = wordBoxes(own);
    const std::vector<WordBox> qtWords = wordBoxes(qts);
    QCOMPARE(ownWords.size(), qtWords.size());
    QVERIFY(lineCount == 0 || !ownWords.empty());
    constexpr qreal Tolerance = 0.05; // points
    for (std::size_t i = 0; i < ownWords.size(); ++i) {
        const WordBox& a = ownWords[i];
        const WordBox& b = qtWords[i];
        QCOMPARE(a.text, b.text);
        const bool near = std::abs(a.box.left() - b.box.left()) <= Tolerance &&
                          std::abs(a.box.right() - b.box.right()) <= Tolerance &&
                          std::abs(a.box.top() - b.box.top()) <= Tolerance &&
                          std::abs(a.box.bottom() - b.box.bottom()) <= Tolerance;
        QVERIFY2(near, qPrintable(QStringLiteral("%1: (%2, %3, %4, %5) against (%6, %7, %8, %9)")
                                      .arg(a.text)
                                      .arg(a.box.left())
                                      .arg(a.box.top())
                                      .arg(a.box.right())
                                      .arg(a.box.bottom())
                                      .arg(b.box.left())
                                      .arg(b.box.top())
                                      .arg(b.box.right())
                                      .arg(b.box.bottom())));
    }
}

void TestListedOutput::writerDrawsAFaceAsQtsEngineDoes_data()
{
    // Faces of packages tools/setup.sh installs, found as fontconfig finds them.
    QTest::addColumn<QString>("family");
    QTest::addColumn<bool>("embedded");
    QTest::newRow("TrueType, embedded") << QStringLiteral("Liberation Serif") << true;
    // No TrueType outlines to embed: the glyphs are drawn as their outlines.
    QTest::newRow("CFF, drawn as outlines") << QStringLiteral("Nimbus Roman") << false;
}

void TestListedOutput::writerDrawsAFaceAsQtsEngineDoes()
{
    // A glyph run of any face, as a shaped line may take from a face other than the print's:
    // the writer draws it where Qt's engine draws it, and its text reads back where embedded.
    QFETCH(QString, family);
    QFETCH(bool, embedded);
    const QString face =
        run(QStringLiteral("fc-match"), {QStringLiteral("-f"), QStringLiteral("%{file}"), family});
    const QRawFont font(face, 200);
    QVERIFY2(font.isValid() && font.familyName() == family, qPrintable(face));
    QCOMPARE(font.fontTable("glyf").isEmpty(), !embedded);
    const QString text = QStringLiteral("Кардолия: Print 1234, «ёЁ»");
    QGlyphRun glyphRun;
    glyphRun.setRawFont(font);
    const QList<quint32> glyphs = font.glyphIndexesForString(text);
    QList<QPointF> positions;
    QPointF pen(300, 900);
    for (const QPointF& advance : font.advancesForGlyphIndexes(glyphs)) {
        positions.append(pen);
        pen += advance;
    }
    glyphRun.setGlyphIndexes(glyphs);
    glyphRun.setPositions(positions);

    QTemporaryDir dir;
    const QString own = dir.filePath(QStringLiteral("own.pdf"));
    const QString qts = dir.filePath(QStringLiteral("qt.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(qts);
    {
        QPainter painter(&printer);
        painter.drawGlyphRun(QPointF(0, 0), glyphRun);
    }
    fileio::AtomicFile file(own);
    QVERIFY(file.open());
    PdfWriter writer(file, PdfWriter::pageOf(printer), QStringLiteral("Проба"), QString());
    QVERIFY(writer.begin());
    writer.drawGlyphs(font, glyphs.constData(), positions.constData(), glyphs.size());
    QVERIFY(writer.finish());
    QVERIFY(file.commit());

    QCOMPARE(testfiles::readFile(own).contains("/FontFile2"), embedded);
    const int differing = differingPixels(firstPage(own), firstPage(qts));
    QVERIFY2(differing <= 10, qPrintable(QString::number(differing)));
    if (embedded)
        QCOMPARE(run(QStringLiteral("pdftotext"), {own, QStringLiteral("-")}).trimmed(), text);
}

void TestListedOutput::printWriteFailureLeavesTheOldFile_data()
{
    QTest::addColumn<fileio::Operation>("operation");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<bool>("large"); // a file of several MiB, written in pieces as the job goes
    QTest::newRow("no temporary file")
        << fileio::Operation::Create << EACCES
        << QStringLiteral("Не удалось начать печать на принтере") << false;
    QTest::newRow("the last write, the disk full")
        << fileio::Operation::Write << ENOSPC << QStringLiteral("Ошибка печати на принтере")
        << false;
    QTest::newRow("a write in the middle of the job, the disk full")
        << fileio::Operation::Write << ENOSPC << QStringLiteral("Ошибка печати на принтере")
        << true;
    QTest::newRow("the flush") << fileio::Operation::Flush << EIO
                               << QStringLiteral("Ошибка печати на принтере") << false;
    QTest::newRow("the rename") << fileio::Operation::Rename << EACCES
                                << QStringLiteral("Ошибка печати на принтере") << false;
}

void TestListedOutput::printWriteFailureLeavesTheOldFile()
{
    // A PDF file our writer cannot write, flush or put in place leaves the file printed before
    // as it was, no temporary file beside it, and the job fails naming the file.
    QFETCH(fileio::Operation, operation);
    QFETCH(int, error);
    QFETCH(QString, failure);
    QFETCH(bool, large);
    QList<CardRecord> cards = someCards();
    for (int i = 0; large && i < 80; ++i)
        cards += manyCards();
    Fixture f(cards);
    const QString target = f.dir.filePath(QStringLiteral("cards.pdf"));
    const QByteArray old("a PDF file printed before");
    testfiles::writeFile(target, old);
    const QStringList folderBefore = f.folder();
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(target);
    fileio::clearFaults();
    fileio::failNth(operation, 1, error);
    QString message;
    ScriptedProgress progress;
    try {
        printCards(printer, f.file, f.listing, f.allLines(), boxes(), &progress);
    } catch (const OutputError& e) {
        message = e.message();
    }
    fileio::clearFaults();
    QCOMPARE(message, outputErrorText(failure, target, QString()));
    // The job does not begin, stops at the page whose write failed, or fails at its end.
    QCOMPARE(progress.calls.size() < f.allLines().size() + 1,
             large || operation == fileio::Operation::Create);
    QCOMPARE(testfiles::readFile(target), old);
    QCOMPARE(f.folder(), folderBefore);
    QCOMPARE(printer.outputFileName(), target);
}

QTEST_MAIN(TestListedOutput)
#include "test_listedoutput.moc"
