/*
 * Tests the window's output commands: the HTML page of selected cards, printing, the statistics
 * box, the about box with its address lines, and help. Each test builds a FormFixture in a folder
 * of its own, writes cards, starts the window and, for most tests, lists every card by clicking
 * BitBtn15. It then triggers menu actions by object name and checks what the fixture recorded:
 * message boxes, opened URLs, modal dialogs and the files written. Printing takes two steps: N12
 * must be answered with a PDF file before N11 prints to it. Printed files are read back with the
 * external pdftotext and pdfinfo programs.
 */
#include "tests/formfixture.h"

#include "platform/urllabel.h"
#include "session/helppages.h"
#include "store/fileio.h"
#include "ui/cardlistview.h"
#include "ui/taboutbox.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <cerrno>

namespace {

// The source folder comes from the build. It supplies the expected HTML page and the help pages.
const QString SourceDir = QStringLiteral(KARDOLIA_SOURCE_DIR);

// Three cards with their fields in file order: Петров first, so record 0. The list sorts them as
// Иванов, Петров, Сидоров, so list rows and record numbers differ.
QList<CardTexts> twoCardsAndOne()
{
    return {
        {"Петров", "Пётр", "", "", "", "123-45-67\r\n765-43-21", "", "", "petrov@mail.ru"},
        {"Сидоров", "Сидор", "Завод"},
        {"Иванов", "Иван Петрович", "Ромашка", "Директор", "Москва\r\nул. Мира, 1", "", "Друг",
         "01.02.1970", ""},
    };
}

// Selects the list lines with Ctrl held, as the user picks several cards.
void selectRows(FormFixture& f, const QList<int>& rows)
{
    // Every Ctrl-click toggles its row, so clicking a selected row again takes it out of the
    // selection; secondExportReplacesThePage relies on this.
    auto* list = f.child<CardListView>("RxEdit1");
    for (int row : rows) {
        const QRect place = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, place.center());
    }
}

// Sorted, so that comparisons do not depend on the order the selection model reports.
QList<int> selectedRows(FormFixture& f)
{
    QList<int> rows;
    for (const QModelIndex& index :
         f.child<CardListView>("RxEdit1")->selectionModel()->selectedIndexes())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Starts on the given cards with every Russian card listed.
void startListingAll(FormFixture& f, const QList<CardTexts>& texts)
{
    f.writeCards(FormFixture::cards(texts));
    f.start();
    f.click("BitBtn15");
}

// The page is split on '\n' and each line keeps its '\r'. The empty piece after the final newline
// is dropped, so a page with no cards gives exactly two lines.
QList<QByteArray> pageLines(const FormFixture& f)
{
    QList<QByteArray> lines = f.readFile("kardoli.html").split('\n');
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Gives an empty string on a 30-second timeout, a non-zero exit or a program that fails to start;
// callers then find no expected text.
QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Turns every run of whitespace except a newline into one blank, so "a \t  b\n" becomes "a b\n"
// and lines stay apart for the ordered search.
QString collapsedBlanks(QString text)
{
    return text.replace(QRegularExpression(QStringLiteral("[^\\S\\n]+")), QStringLiteral(" "));
}

// Sends the printer set-up, answered with a PDF file, and returns the file's name.
QString choosePdfPrinter(FormFixture& f)
{
    const QString pdf = f.path("cards.pdf");
    // The answer is set before N12 opens the printer set-up; the fixture applies it to the printer
    // in place of the dialog.
    f.dialogs.answerPrinterSetup([pdf](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
    });
    f.action("N12")->trigger();
    return pdf;
}

// Joins every .html page of the source help folder in entryList order; a page that fails to open
// adds nothing.
QString helpText()
{
    QString text;
    const QDir dir(SourceDir + QStringLiteral("/html"));
    for (const QString& name : dir.entryList({QStringLiteral("*.html")})) {
        QFile page(dir.filePath(name));
        if (page.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(page.readAll());
    }
    return text;
}

} // namespace

class TestOutput : public QObject
{
    Q_OBJECT
private slots:
    void htmlPageOfSelectedCards();
    void htmlPageWithoutSelection();
    void secondExportReplacesThePage();
    void htmlValuesAreEscaped();
    void cardGoneFromTheFileIsLeftOut();
    void failedExportOpensNothing();
    void printedPdfHoldsTheLabelledLines();
    void longPrintRunsOverPages();
    void printWithoutSelectionIsAnEmptyJob();
    void printThatFailsIsReported_data();
    void printThatFailsIsReported();
    void printerSetUpCancelledChangesNothing();
    void outputIsRefusedWhileEditing();
    void statistics_data();
    void statistics();
    void aboutBox();
    void addressLines();
    void helpOpensTheCurrentDirectoryPages();
    void helpFallsBackToTheInstalledPages();
    void helpDescribesEveryCommand();
};

void TestOutput::htmlPageOfSelectedCards()
{
    FormFixture f;
    startListingAll(f, twoCardsAndOne());
    QCOMPARE(f.listLines(), QStringList({"Иванов Иван Петрович", "Петров Пётр", "Сидоров Сидор"}));
    // Picked in another order than the list's: the page follows the list.
    selectRows(f, {1, 0});
    f.action("HTML1")->trigger();

    QFile expected(SourceDir + QStringLiteral("/tests/data/two_cards.html"));
    QVERIFY(expected.open(QIODevice::ReadOnly));
    // The page must match the stored file byte for byte, line ends included.
    QCOMPARE(f.readFile("kardoli.html"), expected.readAll());
    QCOMPARE(f.desktop.openedUrls, QList<QUrl>{QUrl::fromLocalFile(f.path("kardoli.html"))});
    QVERIFY(f.dialogs.messages.isEmpty());

    // The card of the last selected line is on view, the selection as it was.
    QCOMPARE(f.currentListLine(), 1);
    QCOMPARE(f.form->lineText(1), QStringLiteral("Петров"));
    // The card on view is Петров: list row 1, but record 0 in the file.
    QCOMPARE(f.form->session().currentRecordNo(), 0);
    QCOMPARE(selectedRows(f), QList<int>({0, 1}));
}

void TestOutput::htmlPageWithoutSelection()
{
    FormFixture f;
    startListingAll(f, twoCardsAndOne());
    f.action("HTML1")->trigger();
    const QList<QByteArray> lines = pageLines(f);
    // With nothing selected, the page holds only its two framing lines.
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.last(), QByteArray("</body></html>\r"));
    QCOMPARE(f.desktop.openedUrls.size(), 1);
}

void TestOutput::secondExportReplacesThePage()
{
    FormFixture f;
    startListingAll(f, twoCardsAndOne());
    selectRows(f, {0, 1, 2});
    f.action("HTML1")->trigger();
    // Each card takes 19 lines between the two framing lines, so three cards make 2 + 57 = 59.
    QCOMPARE(pageLines(f).size(), 2 + 3 * 19);

    selectRows(f, {0, 1}); // Ctrl-clicks take these two out again
    f.action("HTML1")->trigger();
    const QList<QByteArray> lines = pageLines(f);
    // Only row 2 is still selected, so one card of 19 lines is written and the page is opened a
    // second time.
    QCOMPARE(lines.size(), 2 + 19);
    QVERIFY(lines[7].contains(QByteArray("\xd1\xe8\xe4\xee\xf0\xee\xe2"))); // Сидоров
    QCOMPARE(f.desktop.openedUrls.size(), 2);
}

void TestOutput::htmlValuesAreEscaped()
{
    FormFixture f;
    startListingAll(
        f, {{"Кузнецов", "Олег", "<Рога & \"копыта\">", "", "", "", "", "", "a\"><script>@x.ru"}});
    selectRows(f, {0});
    f.action("HTML1")->trigger();
    const QList<QByteArray> lines = pageLines(f);
    // The special characters in the organisation line, and in both the link and the shown e-mail
    // address, must come out as HTML entities.
    QCOMPARE(lines.size(), 2 + 19);
    QVERIFY(
        lines[4].contains("&lt;\xd0\xee\xe3\xe0 &amp; &quot;\xea\xee\xef\xfb\xf2\xe0&quot;&gt;"));
    QCOMPARE(lines[16], QByteArray("     <A HREF=\"mailto:a&quot;&gt;&lt;script&gt;@x.ru\"</A>"
                                   "<font size=-1>a&quot;&gt;&lt;script&gt;@x.ru</font></td>\r"));
}

void TestOutput::cardGoneFromTheFileIsLeftOut()
{
    // Another program rewrites the card file under the list: a line whose card is gone must
    // not stand in for another card.
    FormFixture f;
    // Rows 0 and 1 are selected before the file is rewritten without the card listed at row 0.
    startListingAll(f, twoCardsAndOne());
    selectRows(f, {0, 1});
    QList<CardTexts> changed = twoCardsAndOne();
    changed.removeLast(); // Иванов
    f.writeCards(FormFixture::cards(changed));
    f.action("HTML1")->trigger();
    const QList<QByteArray> lines = pageLines(f);
    // Only one card of 19 lines is written; the line whose card is gone is left out instead of
    // standing for another card.
    QCOMPARE(lines.size(), 2 + 19);
    QVERIFY(lines[7].contains(QByteArray("\xcf\xe5\xf2\xf0\xee\xe2"))); // Петров
}

void TestOutput::failedExportOpensNothing()
{
    FormFixture f;
    startListingAll(f, twoCardsAndOne());
    // A folder named kardoli.html makes writing the page fail.
    QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("kardoli.html")));
    selectRows(f, {0});
    f.action("HTML1")->trigger();
    QCOMPARE(f.dialogs.messages.size(), 1);
    const MessageBoxRequest box = f.dialogs.messages.first();
    // The error names the path with native separators. Nothing is opened, and the folder is left
    // as it was.
    QVERIFY2(box.text.contains(QDir::toNativeSeparators(f.path("kardoli.html"))),
             qPrintable(box.text));
    QCOMPARE(box.icon, MessageIcon::Error);
    QCOMPARE(box.caption, QStringLiteral("Кардолия"));
    QVERIFY(f.desktop.openedUrls.isEmpty());
    QVERIFY(QFileInfo(f.path("kardoli.html")).isDir());
}

void TestOutput::printedPdfHoldsTheLabelledLines()
{
    FormFixture f;
    startListingAll(f, twoCardsAndOne());
    // Rows are picked in reverse, but the printed cards must follow the list order, so Иванов
    // comes before Петров.
    selectRows(f, {1, 0});
    const QString pdf = choosePdfPrinter(f);
    QCOMPARE(f.dialogs.printerSetups, 1);
    f.action("N11")->trigger();
    QVERIFY(messageTexts(f.dialogs).isEmpty());

    // The text read back spaces the words its own way: blanks are compared as one.
    const QString text =
        collapsedBlanks(run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, "-"}));
    QVERIFY2(!text.isEmpty(), "pdftotext gave nothing");
    const QStringList expectedInOrder{
        "Организация:   Ромашка",
        "Ф.И.О.:    Иванов Иван Петрович",
        "Должность:     Директор",
        "Адрес:         Москва",
        "ул. Мира, 1",
        "Коментарии:    Друг",
        "Дата рождения: 01.02.1970",
        "Ф.И.О.:    Петров Пётр",
        "Телефон(ы):    123-45-67",
        "765-43-21",
        "E-Mail:        petrov@mail.ru",
    };
    // from moves past each match, so every expected line must come after the one before it.
    qsizetype from = 0;
    for (const QString& expected : expectedInOrder) {
        const QString wanted = collapsedBlanks(expected);
        const qsizetype at = text.indexOf(wanted, from);
        QVERIFY2(at >= 0, qPrintable(expected + QStringLiteral(" not in order in:\n") + text));
        from = at + wanted.size();
    }
    QVERIFY(!text.contains(QStringLiteral("Сидоров")));
    // The rules are whole lines: none is broken on the page.
    QCOMPARE(text.count(QString(64, QLatin1Char('='))), 4);
    // No line may hold a lone number, so no page numbers may appear.
    QVERIFY(!text.contains(QRegularExpression(QStringLiteral("(^|\\n)\\s*\\d+\\s*(\\n|$)"))));
    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    // The PDF's information must carry this text, so the print job's title is checked.
    QVERIFY2(info.contains(QStringLiteral("Визитная карточка")), qPrintable(info));
    QCOMPARE(f.currentListLine(), 1);
}

void TestOutput::longPrintRunsOverPages()
{
    QList<CardTexts> many;
    // 40 cards, each with a three-line address, make the print run over several pages. The
    // zero-padded names from 00 to 39 let the order check use plain indexOf.
    for (int i = 0; i < 40; ++i)
        many.append({QStringLiteral("Орлов%1").arg(i, 2, 10, QLatin1Char('0')), "Иван", "Фирма",
                     "Инженер", "Город\r\nУлица\r\nДом", "111-11-11", "Заметка", "01.01.1980",
                     "orlov@mail.ru"});
    FormFixture f;
    startListingAll(f, many);
    auto* list = f.child<CardListView>("RxEdit1");
    list->selectAll();
    const QString pdf = choosePdfPrinter(f);
    f.action("N11")->trigger();
    QVERIFY(messageTexts(f.dialogs).isEmpty());

    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    const QRegularExpressionMatch pages =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    QVERIFY2(pages.hasMatch() && pages.captured(1).toInt() > 1, qPrintable(info));
    const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, "-"});
    QCOMPARE(text.count(QStringLiteral("Ф.И.О.:")), 40);
    QVERIFY(text.indexOf(QStringLiteral("Орлов00")) < text.indexOf(QStringLiteral("Орлов39")));
    QVERIFY(!text.contains(QRegularExpression(QStringLiteral("(^|\\n)\\s*\\d+\\s*(\\n|$)"))));
}

void TestOutput::printThatFailsIsReported_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<bool>("writeFails"); // the PDF file's first write, through the file layer
    QTest::newRow("at its start: no such folder")
        << QStringLiteral("нет/cards.pdf") << QStringLiteral("Не удалось начать печать на принтере")
        << false;
    QTest::newRow("at its end: a full disk")
        << QStringLiteral("/dev/full") << QStringLiteral("Ошибка печати на принтере") << false;
    QTest::newRow("a write that fails: the file printed before kept")
        << QStringLiteral("cards.pdf") << QStringLiteral("Ошибка печати на принтере") << true;
}

void TestOutput::printThatFailsIsReported()
{
    // A print that fails is reported, naming where it went, and never as done.
    QFETCH(QString, target);
    QFETCH(QString, failure);
    QFETCH(bool, writeFails);
    FormFixture f;
    startListingAll(f, twoCardsAndOne());
    selectRows(f, {0, 1});
    // Absolute targets such as /dev/full are used as they are; others go in the fixture's folder.
    const QString output = target.startsWith(u'/') ? target : f.path(target);
    f.dialogs.answerPrinterSetup([output](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(output);
    });
    f.action("N12")->trigger();
    const QByteArray before("a PDF file printed before");
    if (writeFails) {
        // The earlier file is written after N12 has chosen it, so its content can be checked after
        // the failed print.
        f.writeFile("cards.pdf", before);
        // Only the first write through fileio fails, with ENOSPC. The faults are cleared straight
        // after printing so the fixture's own file access below is unaffected.
        fileio::failNth(fileio::Operation::Write, 1, ENOSPC);
    }
    f.action("N11")->trigger();
    fileio::clearFaults();
    QCOMPARE(messageTexts(f.dialogs),
             QStringList{failure + QStringLiteral(" \"%1\".").arg(output)});
    QCOMPARE(f.dialogs.messages.first().icon, MessageIcon::Error);
    QCOMPARE(f.dialogs.messages.first().caption, QStringLiteral("Кардолия"));
    if (writeFails)
        QCOMPARE(f.readFile("cards.pdf"), before);
    // No page is left behind where the job could not begin.
    else if (!target.startsWith(u'/'))
        QVERIFY(!QFileInfo::exists(output));
}

void TestOutput::printWithoutSelectionIsAnEmptyJob()
{
    FormFixture f;
    startListingAll(f, twoCardsAndOne());
    const QStringList before = f.cardLines();
    const QString pdf = choosePdfPrinter(f);
    f.action("N11")->trigger();
    QVERIFY(f.dialogs.messages.isEmpty());
    // An empty job still writes a PDF file of some size, but pdftotext reads no text from it.
    QVERIFY(QFileInfo(pdf).size() > 0);
    const QString text = run(QStringLiteral("pdftotext"), {pdf, "-"});
    QCOMPARE(text.trimmed(), QString());
    QCOMPARE(f.cardLines(), before);
}

void TestOutput::printerSetUpCancelledChangesNothing()
{
    FormFixture f;
    startListingAll(f, twoCardsAndOne());
    const QString before = f.form->printer().outputFileName();
    f.action("N12")->trigger(); // unscripted: cancelled
    QCOMPARE(f.dialogs.printerSetups, 1);
    // A cancelled set-up leaves the printer's output file as it was and shows no message.
    QCOMPARE(f.form->printer().outputFileName(), before);
    QVERIFY(f.dialogs.messages.isEmpty());
}

void TestOutput::outputIsRefusedWhileEditing()
{
    FormFixture f;
    startListingAll(f, twoCardsAndOne());
    // In the viewing state all six output and information commands are enabled.
    const char* commands[] = {"N11", "N12", "HTML1", "N22", "N19", "N18"};
    for (const char* name : commands)
        QVERIFY2(f.action(name)->isEnabled(), name);
    selectRows(f, {0});
    // Both editing and adding turn off N11 and HTML1 but leave N12 on; SpdBtnKardoli goes back to
    // viewing and turns them on again.
    for (const char* button : {"SpdBtnEdit", "BitBtnAdd"}) {
        f.click(button);
        QVERIFY(!f.action("N11")->isEnabled());
        QVERIFY(!f.action("HTML1")->isEnabled());
        QVERIFY(f.action("N12")->isEnabled());
        // The editors keep what they hold: no card is shown under them.
        f.action("HTML1")->trigger();
        QVERIFY(!QFileInfo::exists(f.path("kardoli.html")));
        QCOMPARE(f.form->session().state() == CardSession::State::View, false);
        f.click("SpdBtnKardoli");
        QVERIFY(f.action("N11")->isEnabled());
        QVERIFY(f.action("HTML1")->isEnabled());
    }
}

void TestOutput::statistics_data()
{
    QTest::addColumn<int>("cards");
    QTest::addColumn<int>("trailingBytes");
    QTest::addColumn<QString>("text");
    // The message keeps the same word form for 0, 1 and 3 cards.
    QTest::newRow("none") << 0 << 0 << "Всего в базе содержится 0 визитных карточек.";
    QTest::newRow("one") << 1 << 0 << "Всего в базе содержится 1 визитных карточек.";
    // 735 bytes after three whole cards do not count as another card.
    QTest::newRow("trailing piece") << 3 << 735 << "Всего в базе содержится 3 визитных карточек.";
}

void TestOutput::statistics()
{
    QFETCH(int, cards);
    QFETCH(int, trailingBytes);
    QFETCH(QString, text);
    // Cards of every letter count, also those the list does not show.
    const QList<CardTexts> all{{"Smith", "John"}, {"Иванов", "Иван"}, {"Жуков", "Олег"}};
    FormFixture f;
    // The first `cards` cards are written as bytes, followed by the trailing bytes.
    f.writeFile("kardoli.kcf", FormFixture::bytesOf(FormFixture::cards(all.mid(0, cards))) +
                                   QByteArray(trailingBytes, 'x'));
    f.start();
    // The search shows only Жуков in the list, yet the count must cover every card in the file.
    // Earlier messages are cleared, so only the statistics box is counted.
    f.typeSearch(QStringLiteral("Жук"));
    f.dialogs.messages.clear();
    f.action("N22")->trigger();
    QCOMPARE(f.dialogs.messages.size(), 1);
    const MessageBoxRequest box = f.dialogs.messages.first();
    QCOMPARE(box.text, text);
    QCOMPARE(box.caption, QStringLiteral("Статистика"));
    QCOMPARE(box.icon, MessageIcon::Information);
    QCOMPARE(box.buttons, MessageButtons(MessageButton::Ok));
}

void TestOutput::aboutBox()
{
    FormFixture f;
    startListingAll(f, twoCardsAndOne());
    QStringList seen;
    const TAboutBox* shown = nullptr;
    // onModal takes the place of running the dialog. It records the box's texts and checks its
    // layout, then clicks OK and returns the dialog's result.
    f.dialogs.onModal = [&](QDialog& dialog) {
        shown = qobject_cast<TAboutBox*>(&dialog);
        auto text = [&](const char* name) {
            return dialog.findChild<QLabel*>(QLatin1String(name))->text();
        };
        seen << dialog.windowTitle() << text("ProductName") << text("Version") << text("Comments")
             << text("agURLLabel1") << text("agURLLabel2");
        auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("OKButton"));
        // The OK button lies over the right end of the address lines: their texts must end
        // before it.
        for (const char* name : {"agURLLabel1", "agURLLabel2"}) {
            auto* line = dialog.findChild<QLabel*>(QLatin1String(name));
            // A line's text ends at its x plus the text's width in its font; that end must lie
            // left of the OK button.
            const int end = line->x() + line->fontMetrics().horizontalAdvance(line->text());
            if (end >= ok->x())
                seen << QStringLiteral("%1 ends at %2 under the OK button").arg(name).arg(end);
        }
        if (!ok->isDefault() || ok->text() != QStringLiteral("OK") ||
            dialog.size() != QSize(242, 138))
            seen << QStringLiteral("wrong OK button or size");
        ok->click();
        return dialog.result();
    };
    f.action("N18")->trigger();
    // The fixture records modal dialogs by object name; only the about box was shown.
    QCOMPARE(f.dialogs.modalDialogs, QStringList{"AboutBox"});
    QCOMPARE(seen, QStringList({"Ostrel О программе", "Кардолия", "Версия 1.30 от 29.09.2000г.",
                                "Программа для хранения визиток на русском и английском языке."
                                "\nПо всем вопросам обращаться:",
                                TAboutBox::mailAddress(), TAboutBox::webAddress()}));
    QVERIFY(shown);
    QCOMPARE(shown->result(), int(QDialog::Accepted));

    // The same box each time.
    const TAboutBox* first = shown;
    // Shown again, the box must be the same object, so the window keeps one about box.
    f.action("N18")->trigger();
    QCOMPARE(shown, first);
}

void TestOutput::addressLines()
{
    FormFixture f;
    startListingAll(f, twoCardsAndOne());
    TAboutBox& box = f.form->aboutBox();
    auto* mail = box.findChild<UrlLabel*>(QStringLiteral("agURLLabel1"));
    auto* web = box.findChild<UrlLabel*>(QStringLiteral("agURLLabel2"));
    box.show();

    // The mail line is (0, 0, 128) at rest and (0, 0, 255) under the pointer, and goes back on
    // leaving.
    QCOMPARE(mail->textColor(), QColor(0, 0, 128));
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(mail, &enter);
    QCOMPARE(mail->textColor(), QColor(0, 0, 255));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(mail, &leave);
    QCOMPARE(mail->textColor(), QColor(0, 0, 128));

    QTest::mouseClick(mail, Qt::RightButton);
    QTest::mouseClick(web, Qt::MiddleButton);
    QVERIFY(f.desktop.openedUrls.isEmpty());
    QTest::mouseClick(mail, Qt::LeftButton);
    QTest::mouseClick(web, Qt::LeftButton);
    QCOMPARE(f.desktop.openedUrls,
             QList<QUrl>({QUrl(QStringLiteral("mailto:") + TAboutBox::mailAddress()),
                          QUrl(QStringLiteral("http://") + TAboutBox::webAddress())}));
    box.hide();

    // An address with a scheme still gets "http://"; one with "@" is a mail address.
    QCOMPARE(urlLabelTarget(QStringLiteral("http://a.ru")).toString(),
             QStringLiteral("http://http//a.ru"));
    QCOMPARE(urlLabelTarget(QStringLiteral("a?b=c@x.ru")).scheme(), QStringLiteral("mailto"));
    QCOMPARE(urlLabelTarget(QStringLiteral("a?b=c@x.ru")).path(), QStringLiteral("a?b=c@x.ru"));
}

void TestOutput::helpOpensTheCurrentDirectoryPages()
{
    FormFixture f;
    startListingAll(f, twoCardsAndOne());
    // The current folder during the test is the fixture's folder, so its html/index.html is the
    // first place help looks.
    QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("html")));
    f.writeFile(QStringLiteral("html/index.html"), "<html></html>");
    f.action("N19")->trigger();
    QCOMPARE(f.desktop.openedUrls, QList<QUrl>{QUrl::fromLocalFile(f.path("html/index.html"))});
    QVERIFY(f.dialogs.messages.isEmpty());
}

void TestOutput::helpFallsBackToTheInstalledPages()
{
    FormFixture f;
    startListingAll(f, twoCardsAndOne());
    // The first candidate is the current folder's page and the second the installed page beside
    // the program. With no page in the current folder, N19 opens the second.
    const QStringList candidates = helpIndexCandidates(QDir::currentPath());
    QCOMPARE(candidates.first(), f.path("html/index.html"));
    // The build places the pages beside the program as an installation does.
    const QString beside = QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                           QStringLiteral("/../share/kardolia/html/index.html"));
    QCOMPARE(candidates.value(1), beside);
    QVERIFY2(QFileInfo::exists(beside), qPrintable(beside));
    f.action("N19")->trigger();
    QCOMPARE(f.desktop.openedUrls, QList<QUrl>{QUrl::fromLocalFile(beside)});
}

void TestOutput::helpDescribesEveryCommand()
{
    FormFixture f;
    startListingAll(f, twoCardsAndOne());
    const QString help = helpText();
    QVERIFY(!help.isEmpty());
    QStringList missing;
    // Every menu action's caption, with '&' removed, and every button's non-empty text must appear
    // in the help pages.
    for (const QMenu* menu : f.form->findChildren<QMenu*>()) {
        for (const QAction* action : menu->actions()) {
            const QString caption = action->text().remove(QLatin1Char('&'));
            if (!action->isSeparator() && !help.contains(caption))
                missing << caption;
        }
    }
    for (const QAbstractButton* button : f.form->findChildren<QAbstractButton*>()) {
        if (!button->text().isEmpty() && !help.contains(button->text()))
            missing << button->text();
    }
    // The named files and the number 736 must be mentioned in the help too.
    for (const char* word : {"kardoli.kcf", "kardoli.ini", "kardoli.html", "data.bak", "736"})
        if (!help.contains(QLatin1String(word)))
            missing << QLatin1String(word);
    // A caption shared by several commands is reported once.
    missing.removeDuplicates();
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(", "))));
}

QTEST_MAIN(TestOutput)
#include "test_output.moc"
