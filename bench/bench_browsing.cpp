// Times the main window's actions on generated card files, each against a plain scan of the
// file (bench/plainscan.h) measured in the same rounds.
//
//   QT_QPA_PLATFORM=offscreen bench_browsing [--large] [--size N] [--rounds R] [--no-all-lines]
//                                            [--no-accessibility] [--markdown]
//                                            [--keep-output DIR] [--choose-only] [--edit-only]
//
// Sizes 1,000, 10,000 and 100,000 cards (and 1,000,000 with --large, a 736 MB file), or only N
// with --size. Every action runs R times (11 by default) through the real handler on a shown
// window, after one round that is not counted; the page and the print of all lines run fewer
// rounds. Right before each timed action the baseline runs: read the card file and decode every
// surname and given names. Both suffer the same noise of the machine, so the ratio of their
// processor times is steadier than either figure. An action is timed with the events it leaves
// to the event loop (relayout, painting), which the user waits for as well. The file sits in the
// page cache: these are warm figures.

#include "bench/cardgenerator.h"
#include "bench/plainscan.h"
#include "output/heaptuning.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "platform/fontchoice.h"
#include "store/cardfile.h"
#include "store/cardformat.h"
#include "store/cardrecord.h"
#include "ui/cardlistview.h"
#include "ui/lettertabbar.h"
#include "ui/tform1.h"

#include <QAccessible>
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
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>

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
    // Written in pieces of about 1 MiB, as the program rewrites a card file, so the scans read
    // the generated file in the state they find one the program wrote.
    QByteArray pending;
    auto writePending = [&] {
        require(file.write(pending) == pending.size(), "cannot write the cards");
        pending.resize(0);
    };
    for (qint64 i = 0; i < cardCount; ++i) {
        const CardRecord record = generator.next(qint32(i));
        pending.append(record.bytes());
        if (pending.size() >= (1 << 20))
            writePending();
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
    writePending();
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

using benchbaseline::Times;

// The baseline, run right before each timed action on the file the action works on.
Times plainScan(const QString& fileName, qint64 expectedRecords)
{
    try {
        return benchbaseline::plainScan(fileName, expectedRecords);
    } catch (const std::exception& error) {
        giveUp(QString::fromUtf8(error.what()));
    }
}

struct Sample
{
    Times action;  // with the events the action left
    Times handler; // until the handler returned
    Times baseline;
};

// At most this many times the baseline's processor time, and at most this many MiB above the
// process's peak before the job; no goal below 100,000 cards, where the fixed cost of each
// action outweighs the scan.
struct Goal
{
    std::optional<double> ratio;      // at 100,000 cards
    std::optional<double> largeRatio; // at 1,000,000 cards
    std::optional<double> peakMiB;    // at 100,000 cards
    std::optional<double> largePeakMiB;
};

// What a job took of memory: the peak it reached less the process's peak before it.
struct Memory
{
    long aboveResidentKiB = 0; // above the resident memory right before the job
    long abovePeakKiB = 0;     // above the highest resident memory before the job
};

struct Row
{
    QString action;
    QString detail;
    std::vector<Sample> samples;
    Goal goal;
    std::optional<Memory> memory;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// VmHWM or VmRSS of this process from /proc, in KiB.
long statusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

long peakResidentKiB()
{
    return statusKiB("VmHWM:");
}

// Runs `job` and tells the peak it reached above the process's peak before it. The kernel's
// peak is reset to the resident memory first (clear_refs 5), so the job's own peak is seen even
// when an earlier action went higher.
Memory measurePeak(const std::function<void()>& job)
{
    const long peakBefore = peakResidentKiB();
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    const bool reset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
    clear.close();
    const long residentBefore = statusKiB("VmRSS:");
    job();
    const long peak = peakResidentKiB();
    require(reset, "the peak resident memory cannot be reset (/proc/self/clear_refs)");
    return {peak - residentBefore, std::max(0L, peak - peakBefore)};
}

QString ms(double value)
{
    return QString::number(value, 'f', value < 10 ? 2 : 1);
}

QString ratio(double value)
{
    return QString::number(value, 'f', value < 0.1 ? 3 : 2) + "x";
}

QString mib(long kib)
{
    return QString::number(double(kib) / 1024, 'f', 1);
}

// With --markdown the tables come out as Markdown, ready for bench/README.md.
bool markdownTables = false;

// With --keep-output DIR the page and the PDF of all lines are kept there.
QString keptOutputFolder;

void printTable(const std::vector<Row>& rows, qint64 cardCount)
{
    const bool goals = cardCount == 100000 || cardCount == 1000000;
    const bool large = cardCount == 1000000;
    const QStringList header = {"action",    "cpu ms",     "wall ms", "scan cpu ms",
                                "ratio",     "wall ratio", "min",     "max",
                                "peak +MiB", "goal",       "lines"};
    const std::vector<int> widths = {40, 8, 8, 11, 7, 10, 8, 8, 11, 24, 0};
    auto line = [&](const QStringList& cells) {
        if (markdownTables) {
            out << "| " << cells.join(" | ") << " |\n";
            return;
        }
        QString text;
        for (int i = 0; i < int(cells.size()); ++i) {
            const int width = widths[std::size_t(i)];
            text += (i == 0 || i >= 9 ? cells[i].leftJustified(width)
                                      : cells[i].rightJustified(width)) +
                    "  ";
        }
        out << text.trimmed() << '\n';
    };
    line(header);
    if (markdownTables)
        out << "|---|---:|---:|---:|---:|---:|---:|---:|---:|---|---|\n";
    for (const Row& row : rows) {
        std::vector<double> actions;
        std::vector<double> walls;
        std::vector<double> baselines;
        std::vector<double> ratios;
        std::vector<double> wallRatios;
        for (const Sample& s : row.samples) {
            actions.push_back(s.action.cpuMs);
            walls.push_back(s.action.wallMs);
            baselines.push_back(s.baseline.cpuMs);
            ratios.push_back(s.action.cpuMs / s.baseline.cpuMs);
            wallRatios.push_back(s.action.wallMs / s.baseline.wallMs);
        }
        const double medianRatio = median(ratios);
        QStringList goal;
        const std::optional<double> ratioGoal = large ? row.goal.largeRatio : row.goal.ratio;
        if (goals && ratioGoal)
            goal << "<= " + QString::number(*ratioGoal, 'f', 2) + "x " +
                        (medianRatio <= *ratioGoal ? "met" : "MISSED");
        const std::optional<double> peakGoal = large ? row.goal.largePeakMiB : row.goal.peakMiB;
        if (goals && peakGoal && row.memory)
            goal << "<= " + QString::number(*peakGoal, 'f', 0) + " MiB " +
                        (double(row.memory->abovePeakKiB) / 1024 <= *peakGoal ? "met" : "MISSED");
        const QString memory = row.memory ? mib(row.memory->abovePeakKiB) + " (" +
                                                mib(row.memory->aboveResidentKiB) + ")"
                                          : QString();
        line({row.action, ms(median(actions)), ms(median(walls)), ms(median(baselines)),
              ratio(medianRatio), ratio(median(wallRatios)),
              ms(*std::min_element(actions.begin(), actions.end())),
              ms(*std::max_element(actions.begin(), actions.end())), memory, goal.join(", "),
              row.detail});
    }
    out.flush();
}

// ---------------------------------------------------------------------------------------------
// The window under test, on one generated file in the current folder.

const QString CardFileName = QStringLiteral("kardoli.kcf");

enum class Mode
{
    Everything,
    NoAllLines, // without the page and the print of all lines
    HtmlOnly,   // start-up and the page of all lines alone
    PrintOnly,  // start-up and the print of all lines alone
    ChooseOnly, // start-up, "Показать все" untimed and choosing a line alone (for a profile)
    EditOnly, // start-up, adding and deleting a card alone
};

// One round's action with the events it left, and the time the handler alone took.
[[gnu::always_inline]] inline Times timeWithEvents(const std::function<void()>& action,
                                                   Times* handler)
{
    const benchbaseline::Stopwatch watch;
    action();
    *handler = watch.elapsed();
    settle();
    return watch.elapsed();
}

// The timed window of one round, kept out of line under its own name, so a profile can keep
// the samples taken inside it (perf report --parent=timedWindow) and leave out the baseline.
[[gnu::noipa]] Times timedWindow(const std::function<void()>& action, Times* handler)
{
    return timeWithEvents(action, handler);
}

// Start-up's rounds go through a window of their own, so that timedWindow holds only the actions
// on a window already shown (valgrind --toggle-collect=*timedWindow* measures them alone).
[[gnu::noipa]] Times timedStartup(const std::function<void()>& action, Times* handler)
{
    return timeWithEvents(action, handler);
}

class Bench
{
public:
    Bench(const FileFacts& facts, int rounds, Mode mode)
        : m_facts(facts), m_rounds(rounds), m_mode(mode)
    {
    }
    ~Bench() { m_form.reset(); }

    void run()
    {
        measureStartup();
        if (m_mode == Mode::HtmlOnly || m_mode == Mode::PrintOnly) {
            // Only one job of all lines: for the run with accessibility on, or for a profile.
            // The accessibility bridge connects to its bus on the event loop: waited for.
            QElapsedTimer waiting;
            waiting.start();
            while (qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON") &&
                   !QAccessible::isActive() && waiting.elapsed() < 10000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
            m_form->BitBtn15Click();
            settle();
            requireListed(m_facts.cyrillic, "Показать все");
            if (m_mode == Mode::PrintOnly)
                measureOutput(list()->lineCount(), outputRounds(true), Output::Print);
            else
                measureOutput(list()->lineCount(), outputRounds(false), Output::Html,
                              QAccessible::isActive() ? " (accessibility active)"
                                                      : " (accessibility NOT active)");
            printTable(m_rows, m_facts.cards);
            return;
        }
        if (m_mode == Mode::EditOnly) {
            measureAddAndDelete();
            printTable(m_rows, m_facts.cards);
            return;
        }
        if (m_mode == Mode::ChooseOnly) {
            m_form->BitBtn15Click();
            settle();
            requireListed(m_facts.cyrillic, "Показать все");
            measureChooseLine();
            printTable(m_rows, m_facts.cards);
            return;
        }
        measureLetterTab(QStringLiteral("К"));
        measureSearch(QStringLiteral("К"), "search, 1 letter", m_facts.initials.value(u'К'),
                      Goal{1.0, 1.0, {}, {}});
        measureSearch(m_facts.threeLetters, "search, 3 letters", m_facts.threeLetterCards,
                      Goal{1.0, 1.0, {}, {}});
        measureShowAll();
        measureChooseLine();
        const int few = std::min(100, list()->lineCount());
        measureOutput(few, m_rounds, Output::Html);
        measureOutput(few, m_rounds, Output::Print);
        if (m_mode != Mode::NoAllLines) {
            measureOutput(list()->lineCount(), outputRounds(false), Output::Html);
            measureOutput(list()->lineCount(), outputRounds(true), Output::Print);
        }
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
    // With m_scanBeforePrepare the baseline goes first, so that the action follows its own
    // preparation as it does in use (see measureChooseLine).
    Sample measure(const std::function<void()>& prepare, const std::function<void()>& action)
    {
        Times baseline;
        if (m_scanBeforePrepare)
            baseline = plainScan(CardFileName, fileRecords());
        prepare();
        settle();
        if (!m_scanBeforePrepare)
            baseline = plainScan(CardFileName, fileRecords());
        Times handler;
        const Times whole =
            m_timingStartup ? timedStartup(action, &handler) : timedWindow(action, &handler);
        return {whole, handler, baseline};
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
        Row row{"start-up (Последняя)", "construct + FormCreate + show", {}, {}, {}};
        m_timingStartup = true;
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
        m_timingStartup = false;
        peakAfterStartup = peakResidentKiB();
        m_rows.push_back(row);
    }

    void measureLetterTab(const QString& letter)
    {
        auto* tabs = child<LetterTabBar>("PC1");
        const int index = int(tabs->captions().indexOf(letter));
        require(index >= 0, "no tab " + letter + " (the window is not in Russian mode)");
        const qint64 expected = m_facts.initials.value(letter.front());
        Row row{"letter tab " + letter + " (PC1Change)", {}, {}, Goal{1.0, 1.0, {}, {}}, {}};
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
        Row row{action + " \"" + text + "\" (Edit11Change)", {}, {}, goal, {}};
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
        Row row{"Показать все (BitBtn15Click)", {}, {}, Goal{1.5, 2.0, {}, {}}, {}};
        row.samples = rounds([&](int) { list()->clearLines(); }, [&] { m_form->BitBtn15Click(); },
                             [&](int) { requireListed(m_facts.cyrillic, "Показать все"); });
        row.detail = listed();
        m_rows.push_back(row);
    }

    // On the full list "Показать все" left, a different line each round, spread over the list.
    // The list is scrolled to the line first, untimed: a user clicks a line on the screen.
    // A click on a line follows the scroll that brought the line into view. In the rows with a
    // goal the baseline runs before that scroll: run between the scroll and the click, its pass
    // over the whole file would leave the click to fetch the window's code and fonts from memory
    // again, which no click in use has to do. The second row keeps that order, for comparison.
    void measureChooseLine()
    {
        m_scanBeforePrepare = true;
        measureChooseLine("choosing a line (ReadOfClick)", 0, Goal{0.05, 0.05, {}, {}});
        m_scanBeforePrepare = false;
        measureChooseLine("choosing a line, right after the scan", 1, Goal{});
    }

    // The rounds take lines spread over the list, `shift` lines after the even spread.
    void measureChooseLine(const QString& action, int shift, const Goal& goal)
    {
        const int lineCount = list()->lineCount();
        CardFile file;
        file.bind(CardFileName);
        file.openReadOnly();
        int line = 0;
        // Found once: a search through the window's controls is no part of choosing a line.
        CardListView* const view = list();
        Row row{action, {}, {}, goal, {}};
        row.samples = rounds(
            [&](int i) {
                // The uncounted round takes the last line.
                line = i < 0
                           ? lineCount - 1 - shift
                           : int((qint64(2 * i + 1) * lineCount) / (2 * qint64(m_rounds))) + shift;
                view->scrollTo(view->model()->index(line, 0));
            },
            [&] {
                view->setCurrentLine(line);
                m_form->ReadOfClick();
            },
            [&](int) {
                const QString wanted = view->lineText(line);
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

    // The jobs of all lines take seconds: fewer rounds, and the first one counts. At 1,000,000
    // cards a print takes half a minute and runs once; the page, a few seconds, runs three times,
    // as one round of it moved by a sixth from run to run.
    int outputRounds(bool print) const
    {
        return print && m_facts.cards >= 1000000 ? 1 : std::min(m_rounds, 3);
    }

    enum class Output
    {
        Html,
        Print,
    };

    // The HTML page or the print (to a PDF file) of the first `lines` lines of the full list,
    // with the peak memory the job took when it is all lines.
    void measureOutput(int lines, int roundCount, Output output, const QString& note = {})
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

        const bool all = lines == list()->lineCount();
        const QString selected = (all ? "all " : "") + count(lines) + " of " + listed();
        const qsizetype messagesBefore = m_dialogs.messages.size();
        auto noMessage = [&](int) {
            require(m_dialogs.messages.size() == messagesBefore, "output showed a message box");
        };
        const QString lineCount = all ? QStringLiteral("all lines") : count(lines) + " lines";
        const QString page = QStringLiteral("kardoli.html");
        Row row;
        std::function<void()> job;
        if (output == Output::Html) {
            row = Row{"HTML page, " + lineCount + note + " (HTML1Click)",
                      {},
                      {},
                      all ? Goal{15, 15, 20, 100} : Goal{},
                      {}};
            job = [&] {
                row.samples =
                    rounds([&](int) { QFile::remove(page); }, [&] { m_form->HTML1Click(); },
                           [&](int i) {
                               noMessage(i);
                               require(QFileInfo::exists(page), "no HTML page");
                           },
                           roundCount, !all);
            };
        } else {
            row = Row{"print to PDF, " + lineCount + " (N11Click)",
                      {},
                      {},
                      all ? Goal{400, 400, 50, 50} : Goal{},
                      {}};
            job = [&] {
                row.samples = rounds([&](int) { QFile::remove(pdf); }, [&] { m_form->N11Click(); },
                                     [&](int i) {
                                         noMessage(i);
                                         require(QFileInfo(pdf).size() > 0, "nothing was printed");
                                     },
                                     roundCount, !all);
            };
        }
        if (all)
            row.memory = measurePeak(job);
        else
            job();
        row.detail = output == Output::Html
                         ? selected + ", page " + count(QFileInfo(page).size() / 1024) + " KiB"
                         : selected + ", PDF " + count(QFileInfo(pdf).size() / 1024) + " KiB";
        if (all && !keptOutputFolder.isEmpty()) {
            // Kept to compare the output of two builds byte for byte (the page) and by the text
            // a reader extracts (the PDF).
            const QString kept =
                QDir(keptOutputFolder)
                    .filePath(count(m_facts.cards) + "-" +
                              (output == Output::Html ? page : QStringLiteral("cards.pdf")));
            QFile::remove(kept);
            QFile::rename(output == Output::Html ? page : pdf, kept);
        }
        QFile::remove(page);
        QFile::remove(pdf);
        list()->clearSelection();
        m_rows.push_back(row);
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
        Row add{"adding a card (SpdBtnWriteClick)", {}, {}, Goal{1.5, 1.5, {}, {}}, {}};
        Row remove{"deleting a card (BitBtnDelClick)", {}, {}, Goal{8.0, 8.0, {}, {}}, {}};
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
    Mode m_mode;
    bool m_timingStartup = false;
    bool m_scanBeforePrepare = false;
    ScriptedDialogs m_dialogs;
    RecordingDesktop m_desktop;
    std::unique_ptr<TForm1> m_form;
    std::vector<Row> m_rows;
};

void benchSize(qint64 cardCount, int rounds, Mode mode)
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
        Bench bench(facts, rounds, mode);
        bench.run();
        out << (markdownTables ? "\n" : "")
            << "peak resident memory of the process so far: " << bench.peakAfterStartup / 1024
            << " MiB after start-up, " << peakResidentKiB() / 1024 << " MiB at the end\n\n";
    }
    out.flush();
    QDir::setCurrent(previousDir);
    workFolder.clear();
}

// The page of all lines once more in a process of its own with accessibility on, as a screen
// reader or an automation tool turns it on: a private D-Bus session on an X server of its own,
// in which Qt's bridge starts the accessibility bus. The row says whether it became active.
void benchWithAccessibility(qint64 cardCount, int rounds)
{
    const QString runner = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
    out << (markdownTables ? "\n" : "== ") << count(cardCount)
        << " cards, the HTML page of all lines with accessibility on"
        << (markdownTables ? ":\n" : "") << Qt::endl;
    if (runner.isEmpty()) {
        out << "skipped: dbus-run-session is not installed\n\n";
        return;
    }
    // Qt's accessibility bridge needs a real platform: an X server of its own (xvfb-run).
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfbRun.isEmpty()) {
        out << "skipped: xvfb-run is not installed\n\n";
        return;
    }
    // The accessibility bus is started at once (Qt's bridge waits for it to be registered),
    // then the benchmark in the same session.
    const QString launcher = QStringLiteral("/usr/libexec/at-spi-bus-launcher");
    QString command = QStringLiteral("exec env QT_QPA_PLATFORM=xcb "
                                     "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \"$0\" \"$@\"");
    if (QFileInfo(launcher).isExecutable())
        command.prepend(launcher + QStringLiteral(" --launch-immediately & sleep 1; "));
    QStringList arguments = {QStringLiteral("-a"),
                             runner,
                             QStringLiteral("--"),
                             QStringLiteral("sh"),
                             QStringLiteral("-c"),
                             command,
                             QCoreApplication::applicationFilePath(),
                             QStringLiteral("--size"),
                             QString::number(cardCount),
                             QStringLiteral("--rounds"),
                             QString::number(rounds),
                             QStringLiteral("--html-only")};
    if (markdownTables)
        arguments << QStringLiteral("--markdown");
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(xvfbRun, arguments);
    require(child.waitForFinished(-1) && child.exitStatus() == QProcess::NormalExit &&
                child.exitCode() == 0,
            "the run with accessibility on failed");
    // Its own header lines are left out: the table and its note follow.
    const QList<QByteArray> lines = child.readAllStandardOutput().split('\n');
    bool table = false;
    for (const QByteArray& line : lines) {
        table = table || line.startsWith("action") || line.startsWith("| action");
        if (table)
            out << QString::fromUtf8(line) << '\n';
    }
    out.flush();
}

} // namespace

int main(int argc, char** argv)
{
    // As the program does at its start.
    keepHeapForLongJobs();
    QApplication app(argc, argv);
    // The card's Windows fonts drawn with the faces the program puts in their place.
    fontchoice::installSubstitutions();
    // The window must neither read nor write the user's own settings.
    QStandardPaths::setTestModeEnabled(true);

    std::vector<qint64> sizes = {1000, 10000, 100000};
    std::optional<qint64> onlySize;
    bool large = false;
    bool accessibility = true;
    Mode mode = Mode::Everything;
    int rounds = 11;
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        bool ok = true;
        if (arg == "--large") {
            large = true;
        } else if (arg == "--no-all-lines") {
            mode = Mode::NoAllLines;
            accessibility = false;
        } else if (arg == "--html-only") {
            mode = Mode::HtmlOnly;
            accessibility = false;
        } else if (arg == "--print-only") {
            mode = Mode::PrintOnly;
            accessibility = false;
        } else if (arg == "--choose-only") {
            mode = Mode::ChooseOnly;
            accessibility = false;
        } else if (arg == "--edit-only") {
            mode = Mode::EditOnly;
            accessibility = false;
        } else if (arg == "--no-accessibility") {
            accessibility = false;
        } else if (arg == "--markdown") {
            markdownTables = true;
        } else if (arg == "--keep-output" && i + 1 < args.size()) {
            keptOutputFolder = QDir(args[++i]).absolutePath();
        } else if (arg == "--size" && i + 1 < args.size()) {
            onlySize = args[++i].toLongLong(&ok);
            if (!ok || *onlySize < 200 || *onlySize > 2000000)
                giveUp("--size takes a number of cards from 200 to 2000000");
        } else if (arg == "--rounds" && i + 1 < args.size()) {
            rounds = args[++i].toInt(&ok);
            if (!ok || rounds < 1)
                giveUp("--rounds takes a number of at least 1");
        } else {
            giveUp("usage: bench_browsing [--large] [--size N] [--rounds R] [--no-all-lines] "
                   "[--no-accessibility] [--html-only] [--print-only] [--markdown] "
                   "[--keep-output DIR] [--choose-only] [--edit-only]");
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
    if (mode != Mode::HtmlOnly && mode != Mode::PrintOnly)
        out << "ratio: median of the per-round ratios of processor time, action / plain scan; "
               "wall ratio: the same in wall time; peak +MiB: above the peak before the job "
               "(above the resident memory right before it)\n\n";

    try {
        for (const qint64 size : sizes) {
            benchSize(size, rounds, mode);
            if (accessibility && (size == 100000 || onlySize))
                benchWithAccessibility(size, rounds);
        }
    } catch (const std::exception& error) {
        giveUp(QString::fromStdString(error.what()));
    }
    return 0;
}
