// Times the main window's actions on generated card files, each against a raw scan of the file
// measured in the same rounds.
//
//   QT_QPA_PLATFORM=offscreen bench_browsing [--large] [--size N] [--rounds R] [--all-lines]
//                                            [--markdown]
//
// Sizes 1,000, 10,000 and 100,000 cards (and 1,000,000 with --large, a 736 MB file), or only N
// with --size. Every action runs R times (11 by default) through the real handler on a shown
// window, after one round that is not counted. Right before each timed action the baseline
// runs: open the card file, read every record and decode every surname and given names. Both
// suffer the same noise of the machine, so the ratio of the two is steadier than either figure.
// An action is timed with the events it leaves to the event loop (relayout, painting), which
// the user waits for as well. The file sits in the page cache: these are warm figures.

#include "bench/cardgenerator.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "store/cardfile.h"
#include "store/cardformat.h"
#include "store/cardrecord.h"
#include "ui/cardlistview.h"
#include "ui/lettertabbar.h"
#include "ui/tform1.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace {

QTextStream out(stdout);

// The temporary folder of the size being timed: giving up must not leave its card file (736 MB
// at 1,000,000 cards) behind, and exit() runs no destructors.
QString workFolder;

[[noreturn]] void giveUp(const QString& why)
{
    out << "bench_browsing: " << why << Qt::endl;
    if (!workFolder.isEmpty())
        QDir(workFolder).removeRecursively();
    std::exit(1);
}

// A measurement that did not do what it was meant to is worth nothing: stop instead.
void require(bool condition, const QString& what)
{
    if (!condition)
        giveUp(QStringLiteral("setup failed: ") + what);
}

QString count(qint64 value)
{
    return QLocale(QLocale::English).toString(value);
}

// What the generated file holds, so the bench can tell a wrong listing from a right one.
struct FileFacts
{
    qint64 cards = 0;
    qint64 cyrillic = 0;           // Cyrillic surnames, each begun by a Russian tab letter
    QHash<QChar, qint64> initials; // surnames by their first character
    QString threeLetters;          // a prefix of Russian surnames listing a few dozen cards
    qint64 threeLetterCards = 0;
};

// Writes the card file record by record, so the benchmark's own memory stays out of the peak.
FileFacts writeCardFile(const QString& fileName, qint64 cardCount)
{
    QFile file(fileName);
    require(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot create " + fileName);
    benchcards::CardGenerator generator(benchcards::FirstState);
    FileFacts facts;
    facts.cards = cardCount;
    std::map<QString, qint64> prefixes; // ordered, so the choice below is the same every run
    for (qint64 i = 0; i < cardCount; ++i) {
        const CardRecord record = generator.next(qint32(i));
        const QByteArrayView bytes = record.bytes();
        require(file.write(bytes.data(), bytes.size()) == bytes.size(), "cannot write the cards");
        const QString surname = record.text(CardField::Surname);
        if (surname.isEmpty())
            continue;
        ++facts.initials[surname.front()];
        if (surname.front().script() == QChar::Script_Cyrillic) {
            ++facts.cyrillic;
            if (surname.size() >= 3)
                ++prefixes[surname.left(3)];
        }
    }
    // The prefix whose number of cards is nearest to 40.
    for (const auto& [prefix, cards] : prefixes) {
        if (facts.threeLetters.isEmpty() ||
            std::abs(cards - 40) < std::abs(facts.threeLetterCards - 40)) {
            facts.threeLetters = prefix;
            facts.threeLetterCards = cards;
        }
    }
    require(file.flush(), "cannot write the cards");
    return facts;
}

// ---------------------------------------------------------------------------------------------
// Timing.

// Lets the window do what a handler left for the event loop: the list's relayout, painting.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

double msSince(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// The least work any listing must do: open the card file, read every record, decode the two
// texts a list line is made of. Returns milliseconds.
double rawScan(const QString& fileName, qint64 expectedRecords)
{
    QElapsedTimer timer;
    timer.start();
    CardFile file;
    file.bind(fileName);
    file.openReadOnly();
    qint64 records = 0;
    qint64 characters = 0; // used below, so the compiler cannot drop the decoding
    file.forEachRecord([&](qint64, const CardRecord& record) {
        const QString surname = record.text(CardField::Surname);
        const QString givenNames = record.text(CardField::GivenNames);
        characters += surname.size() + givenNames.size();
        ++records;
        return true;
    });
    file.close();
    const double elapsed = msSince(timer);
    require(records == expectedRecords && characters > records,
            "the raw scan read " + count(records) + " records, not " + count(expectedRecords));
    return elapsed;
}

struct Sample
{
    double actionMs;  // with the events the action left
    double handlerMs; // until the handler returned
    double baselineMs;
};

struct Goal
{
    std::optional<double> ratio; // at most this times the baseline, at 100,000 cards
    std::optional<double> ms;    // at most this long, at 1,000,000 cards
};

struct Row
{
    QString action;
    QString detail;
    std::vector<Sample> samples;
    Goal goal;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

long peakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss; // KiB on Linux
}

QString ms(double value)
{
    return QString::number(value, 'f', value < 10 ? 2 : 1);
}

QString ratio(double value)
{
    return QString::number(value, 'f', value < 0.1 ? 3 : 2) + "x";
}

// With --markdown the tables come out as Markdown, ready for bench/README.md.
bool markdownTables = false;

void printTable(const std::vector<Row>& rows, qint64 cardCount)
{
    const bool ratioGoals = cardCount == 100000;
    const bool timeGoals = cardCount == 1000000;
    const QStringList header = {"action",  "median ms", "handler ms", "baseline ms", "ratio",
                                "med/med", "min ms",    "max ms",     "goal",        "lines"};
    const std::vector<int> widths = {40, 9, 10, 11, 7, 7, 8, 8, 16, 0};
    auto line = [&](const QStringList& cells) {
        if (markdownTables) {
            out << "| " << cells.join(" | ") << " |\n";
            return;
        }
        QString text;
        for (int i = 0; i < int(cells.size()); ++i) {
            const int width = widths[std::size_t(i)];
            text += (i == 0 || i >= 8 ? cells[i].leftJustified(width)
                                      : cells[i].rightJustified(width)) +
                    "  ";
        }
        out << text.trimmed() << '\n';
    };
    line(header);
    if (markdownTables)
        out << "|---|---:|---:|---:|---:|---:|---:|---:|---|---|\n";
    for (const Row& row : rows) {
        std::vector<double> actions;
        std::vector<double> handlers;
        std::vector<double> baselines;
        std::vector<double> ratios;
        for (const Sample& s : row.samples) {
            actions.push_back(s.actionMs);
            handlers.push_back(s.handlerMs);
            baselines.push_back(s.baselineMs);
            ratios.push_back(s.actionMs / s.baselineMs);
        }
        const double medianAction = median(actions);
        const double medianRatio = median(ratios);
        QString goal;
        if (ratioGoals && row.goal.ratio)
            goal = "<= " + QString::number(*row.goal.ratio, 'f', 2) + "x " +
                   (medianRatio <= *row.goal.ratio ? "met" : "MISSED");
        else if (timeGoals && row.goal.ms)
            goal = "<= " + QString::number(*row.goal.ms, 'f', 0) + " ms " +
                   (medianAction <= *row.goal.ms ? "met" : "MISSED");
        line({row.action, ms(medianAction), ms(median(handlers)), ms(median(baselines)),
              ratio(medianRatio), ratio(medianAction / median(baselines)),
              ms(*std::min_element(actions.begin(), actions.end())),
              ms(*std::max_element(actions.begin(), actions.end())), goal, row.detail});
    }
    out.flush();
}

// ---------------------------------------------------------------------------------------------
// The window under test, on one generated file in the current folder.

const QString CardFileName = QStringLiteral("kardoli.kcf");

class Bench
{
public:
    Bench(const FileFacts& facts, int rounds, bool allLines)
        : m_facts(facts), m_rounds(rounds), m_allLines(allLines)
    {
    }
    ~Bench() { m_form.reset(); }

    void run()
    {
        measureStartup();
        measureLetterTab(QStringLiteral("К"));
        measureSearch(QStringLiteral("К"), "search, 1 letter", m_facts.initials.value(u'К'),
                      Goal{1.0, 200});
        measureSearch(m_facts.threeLetters, "search, 3 letters", m_facts.threeLetterCards,
                      Goal{1.0, {}});
        measureShowAll();
        measureChooseLine();
        measureOutput(std::min(100, list()->lineCount()), m_rounds);
        if (m_allLines)
            measureOutput(list()->lineCount(), 1);
        measureAddAndDelete();
        printTable(m_rows, m_facts.cards);
    }

    long peakAfterStartup = 0;

private:
    template <class T = QWidget> T* child(const char* name) const
    {
        T* found = m_form->findChild<T*>(QLatin1String(name));
        require(found != nullptr, QStringLiteral("no control ") + name);
        return found;
    }

    CardListView* list() const { return child<CardListView>("RxEdit1"); }
    qint64 fileRecords() const { return QFileInfo(CardFileName).size() / cardformat::RecordSize; }
    QString listed() const { return count(list()->lineCount()); }
    void requireListed(qint64 expected, const QString& what) const
    {
        require(list()->lineCount() == expected,
                what + " listed " + listed() + " lines, not " + count(expected));
    }

    // One round: `prepare` (not timed), the baseline, then `action` with the events it left.
    Sample measure(const std::function<void()>& prepare, const std::function<void()>& action)
    {
        prepare();
        settle();
        const double baseline = rawScan(CardFileName, fileRecords());
        QElapsedTimer timer;
        timer.start();
        action();
        const double handler = msSince(timer);
        settle();
        return {msSince(timer), handler, baseline};
    }

    // One round that is not counted (unless `warmUp` is false), then `roundCount` timed ones
    // (the rounds asked for when negative); `check` runs after each.
    std::vector<Sample> rounds(const std::function<void(int)>& prepare,
                               const std::function<void()>& action,
                               const std::function<void(int)>& check, int roundCount = -1,
                               bool warmUp = true)
    {
        const int wanted = roundCount < 0 ? m_rounds : roundCount;
        std::vector<Sample> samples;
        for (int i = warmUp ? -1 : 0; i < wanted; ++i) {
            const Sample sample = measure([&] { prepare(i); }, action);
            check(i);
            if (i >= 0)
                samples.push_back(sample);
        }
        return samples;
    }

    void measureStartup()
    {
        Row row{"start-up (Последняя)", "construct + FormCreate + show", {}, {}};
        row.samples =
            rounds([&](int) { m_form.reset(); },
                   [&] {
                       m_form = std::make_unique<TForm1>(m_dialogs, m_desktop);
                       child<QAction>("N10")->setChecked(true);
                       m_form->FormCreate();
                       m_form->show();
                   },
                   [&](int) {
                       require(m_dialogs.messages.isEmpty(), "start-up showed a message box");
                       require(m_form->session().cardOnView() &&
                                   m_form->session().currentRecordNo() == m_facts.cards - 1,
                               "start-up did not show the last card");
                   });
        peakAfterStartup = peakResidentKiB();
        m_rows.push_back(row);
    }

    void measureLetterTab(const QString& letter)
    {
        auto* tabs = child<LetterTabBar>("PC1");
        const int index = int(tabs->captions().indexOf(letter));
        require(index >= 0, "no tab " + letter + " (the window is not in Russian mode)");
        const qint64 expected = m_facts.initials.value(letter.front());
        Row row{"letter tab " + letter + " (PC1Change)", {}, {}, Goal{1.0, {}}};
        row.samples = rounds([](int) {},
                             [&] {
                                 tabs->setCurrentIndex(index);
                                 m_form->PC1Change();
                             },
                             [&](int) {
                                 requireListed(expected, "the tab " + letter);
                                 require(m_form->lineText(1).startsWith(letter),
                                         "the tab did not show a card of its letter");
                             });
        row.detail = listed();
        m_rows.push_back(row);
    }

    // A keystroke that makes the search text `text`; emptying the box first is not timed.
    void measureSearch(const QString& text, const QString& action, qint64 expected, Goal goal)
    {
        auto* box = child<QLineEdit>("Edit11");
        Row row{action + " \"" + text + "\" (Edit11Change)", {}, {}, goal};
        row.samples = rounds([&](int) { box->clear(); }, [&] { box->setText(text); },
                             [&](int) {
                                 requireListed(expected, "the search for " + text);
                                 require(m_form->lineText(1).startsWith(text),
                                         "the search did not show a card it found");
                             });
        row.detail = listed();
        m_rows.push_back(row);
    }

    // From an empty list, as after a tab that lists few cards.
    void measureShowAll()
    {
        require(child<LetterTabBar>("PC1")->captions().contains(QStringLiteral("К")),
                "the window is not in Russian mode");
        Row row{"Показать все (BitBtn15Click)", {}, {}, Goal{4.0, 800}};
        row.samples = rounds([&](int) { list()->clearLines(); }, [&] { m_form->BitBtn15Click(); },
                             [&](int) { requireListed(m_facts.cyrillic, "Показать все"); });
        row.detail = listed();
        m_rows.push_back(row);
    }

    // On the full list "Показать все" left, a different line each round, spread over the list.
    // The list is scrolled to the line first, untimed: a user clicks a line on the screen.
    void measureChooseLine()
    {
        const int lineCount = list()->lineCount();
        CardFile file;
        file.bind(CardFileName);
        file.openReadOnly();
        int line = 0;
        Row row{"choosing a line (ReadOfClick)", {}, {}, Goal{0.05, {}}};
        row.samples = rounds(
            [&](int i) {
                // The uncounted round takes the last line.
                line = i < 0 ? lineCount - 1
                             : int((qint64(2 * i + 1) * lineCount) / (2 * qint64(m_rounds)));
                list()->scrollTo(list()->model()->index(line, 0));
            },
            [&] {
                list()->setCurrentLine(line);
                m_form->ReadOfClick();
            },
            [&](int) {
                const QString wanted = list()->lineText(line);
                require(m_form->lineText(1) + ' ' + m_form->lineText(2) == wanted,
                        "line " + count(line) + " did not show its card");
                const CardRecord shown = file.readAt(m_form->session().currentRecordNo());
                require(shown.text(CardField::Surname) + ' ' + shown.text(CardField::GivenNames) ==
                            wanted,
                        "the card of line " + count(line) + " is not the one in the file");
            });
        row.detail = "lines across " + count(lineCount);
        m_rows.push_back(row);
    }

    // Printing (to a PDF file) and the HTML page of the first `lines` lines of the full list.
    void measureOutput(int lines, int roundCount)
    {
        require(lines > 0 && list()->lineCount() >= lines,
                "the list is shorter than the selection");
        list()->clearSelection();
        const QItemSelection wanted(list()->model()->index(0, 0),
                                    list()->model()->index(lines - 1, 0));
        list()->selectionModel()->select(wanted, QItemSelectionModel::Select);
        const QString pdf = QDir::current().absoluteFilePath(QStringLiteral("cards.pdf"));
        m_dialogs.answerPrinterSetup([pdf](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
        });
        m_form->N12Click();

        const QString selected = count(lines) + " of " + listed();
        const qsizetype messagesBefore = m_dialogs.messages.size();
        auto noMessage = [&](int) {
            require(m_dialogs.messages.size() == messagesBefore, "output showed a message box");
        };
        Row page{"HTML page, " + count(lines) + " lines (HTML1Click)", {}, {}, {}};
        page.samples =
            rounds([&](int) { QFile::remove(QStringLiteral("kardoli.html")); },
                   [&] { m_form->HTML1Click(); },
                   [&](int i) {
                       noMessage(i);
                       require(QFileInfo::exists(QStringLiteral("kardoli.html")), "no HTML page");
                   },
                   roundCount, roundCount > 1);
        page.detail = selected + ", page " +
                      count(QFileInfo(QStringLiteral("kardoli.html")).size() / 1024) + " KiB";
        Row print{"print to PDF, " + count(lines) + " lines (N11Click)", {}, {}, {}};
        print.samples = rounds([&](int) { QFile::remove(pdf); }, [&] { m_form->N11Click(); },
                               [&](int i) {
                                   noMessage(i);
                                   require(QFileInfo(pdf).size() > 0, "nothing was printed");
                               },
                               roundCount, roundCount > 1);
        print.detail = selected + ", PDF " + count(QFileInfo(pdf).size() / 1024) + " KiB";
        list()->clearSelection();
        m_rows.push_back(page);
        m_rows.push_back(print);
    }

    void setEditor(const char* name, const QString& text)
    {
        QWidget* editor = child(name);
        if (auto* memo = qobject_cast<QPlainTextEdit*>(editor))
            memo->setPlainText(text);
        else
            static_cast<QLineEdit*>(editor)->setText(text);
    }

    qint64 cardsWithSurname(const QString& surname)
    {
        CardFile file;
        file.bind(CardFileName);
        file.openReadOnly();
        qint64 found = 0;
        file.forEachRecord([&](qint64, const CardRecord& record) {
            found += record.text(CardField::Surname) == surname;
            return true;
        });
        return found;
    }

    // Each round adds one card and deletes it again, so every round sees a file of the same
    // size. Only the click on "Записать" is timed of the adding.
    void measureAddAndDelete()
    {
        // A surname the generator never makes: the search below finds this card alone.
        const QString surname = QStringLiteral("Замеров-Пробный");
        const qint64 tabCards = m_facts.initials.value(surname.front());
        Row add{"adding a card (SpdBtnWriteClick)", {}, {}, Goal{1.5, {}}};
        Row remove{"deleting a card (BitBtnDelClick)", {}, {}, Goal{8.0, {}}};
        for (int i = -1; i < m_rounds; ++i) {
            const qsizetype messagesBefore = m_dialogs.messages.size();
            const Sample added = measure(
                [&] {
                    m_form->BitBtnAddClick();
                    setEditor("E1", QStringLiteral("ООО «Замер»"));
                    setEditor("E2", surname);
                    setEditor("E3", QStringLiteral("Иван Петрович"));
                    setEditor("E4", QStringLiteral("Инженер"));
                    setEditor("E5", QStringLiteral("г. Москва, ул. Мира, д. 1"));
                    setEditor("E6", QStringLiteral("+7 (495) 000-00-00"));
                    setEditor("E7", QStringLiteral("Пробная карточка"));
                    setEditor("E8", QStringLiteral("01.01.1980"));
                    setEditor("E9", QStringLiteral("probe@example.com"));
                },
                [&] { m_form->SpdBtnWriteClick(); });
            require(m_dialogs.messages.size() == messagesBefore, "Записать showed a message box");
            require(fileRecords() == m_facts.cards + 1, "the card was not added");
            require(cardsWithSurname(surname) == 1, "the added card is not in the file");
            requireListed(tabCards + 1, "the relist after adding");
            add.detail = "relist of " + listed();

            const Sample deleted = measure(
                [&] {
                    child<QLineEdit>("Edit11")->setText(surname + ' ');
                    require(m_form->lineText(1) == surname, "the added card is not on view");
                    m_dialogs.answerMessage(MessageButton::Ok);
                },
                [&] { m_form->BitBtnDelClick(); });
            require(m_dialogs.messages.size() == messagesBefore + 1,
                    "deleting asked no question or showed a message box");
            require(fileRecords() == m_facts.cards, "the card was not deleted");
            require(QFileInfo(QStringLiteral("data.bak")).size() ==
                        m_facts.cards * cardformat::RecordSize,
                    "the work file data.bak does not hold the cards left");
            require(cardsWithSurname(surname) == 0, "the deleted card is still in the file");
            requireListed(tabCards, "the relist after deleting");
            remove.detail = "relist of " + listed();
            m_dialogs.messages.clear();
            if (i >= 0) {
                add.samples.push_back(added);
                remove.samples.push_back(deleted);
            }
        }
        m_rows.push_back(add);
        m_rows.push_back(remove);
    }

    FileFacts m_facts;
    int m_rounds;
    bool m_allLines;
    ScriptedDialogs m_dialogs;
    RecordingDesktop m_desktop;
    std::unique_ptr<TForm1> m_form;
    std::vector<Row> m_rows;
};

void benchSize(qint64 cardCount, int rounds, bool allLines)
{
    QTemporaryDir dir;
    require(dir.isValid(), "no temporary folder");
    const QString previousDir = QDir::currentPath();
    QDir::setCurrent(dir.path());
    workFolder = dir.path();

    QElapsedTimer generation;
    generation.start();
    const FileFacts facts = writeCardFile(CardFileName, cardCount);
    out << (markdownTables ? "\n" : "== ") << count(cardCount) << " cards, file "
        << count(QFileInfo(CardFileName).size() / (1024 * 1024)) << " MiB, generated in "
        << count(generation.elapsed()) << " ms; " << rounds << " rounds per action"
        << (markdownTables ? ":\n" : "") << Qt::endl;
    {
        Bench bench(facts, rounds, allLines);
        bench.run();
        out << (markdownTables ? "\n" : "")
            << "peak resident memory of the process so far: " << bench.peakAfterStartup / 1024
            << " MiB after start-up, " << peakResidentKiB() / 1024 << " MiB at the end\n\n";
    }
    out.flush();
    QDir::setCurrent(previousDir);
    workFolder.clear();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The window must neither read nor write the user's own settings.
    QStandardPaths::setTestModeEnabled(true);

    std::vector<qint64> sizes = {1000, 10000, 100000};
    std::optional<qint64> onlySize;
    bool large = false;
    bool allLines = false;
    int rounds = 11;
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        bool ok = true;
        if (arg == "--large") {
            large = true;
        } else if (arg == "--all-lines") {
            allLines = true;
        } else if (arg == "--markdown") {
            markdownTables = true;
        } else if (arg == "--size" && i + 1 < args.size()) {
            onlySize = args[++i].toLongLong(&ok);
            if (!ok || *onlySize < 200 || *onlySize > 2000000)
                giveUp("--size takes a number of cards from 200 to 2000000");
        } else if (arg == "--rounds" && i + 1 < args.size()) {
            rounds = args[++i].toInt(&ok);
            if (!ok || rounds < 1)
                giveUp("--rounds takes a number of at least 1");
        } else {
            giveUp("usage: bench_browsing [--large] [--size N] [--rounds R] [--all-lines] "
                   "[--markdown]");
        }
    }
    if (large)
        sizes.push_back(1000000);
    if (onlySize)
        sizes = {*onlySize};

#if defined(__OPTIMIZE__)
    out << "build: optimised\n";
#else
    out << "build: not optimised (debug); the project's own code runs slower than in a release\n";
#endif
    out << "Qt " << qVersion() << ", platform " << QGuiApplication::platformName() << "\n";
    out << "ratio: median of the per-round ratios action / raw scan; med/med: median action / "
           "median raw scan\n\n";

    try {
        for (const qint64 size : sizes)
            benchSize(size, rounds, allLines);
    } catch (const std::exception& error) {
        giveUp(QString::fromStdString(error.what()));
    }
    return 0;
}
