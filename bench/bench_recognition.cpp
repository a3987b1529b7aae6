// Field accuracy, processor time and peak memory of recognition on the generated test set
// (tests/cardimages.h): every sample card in each degradation, read by our recognizer and by the
// plain path a user could script (the `tesseract` command, regular expressions for e-mail and
// phone, the first line as the name). See README.md.
//
//   bench_recognition [--cards N] [--only DEGRADATION] [--no-plain] [--verbose] [--save FOLDER]

#include "recognition/cardrecognizer.h"
#include "tests/cardimages.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>

using namespace cardimages;

namespace {

// Fields are indexed 0 to 7 in this order throughout; values() must list them in the same order,
// and the names line relies on surname and given names being 0 and 1.
constexpr int FieldCount = 8;
const std::array<const char*, FieldCount> FieldNames{
    "surname", "given", "organization", "position", "phone", "email", "address", "comments"};

std::array<QString, FieldCount> values(const CardFields& f)
{
    return {f.surname, f.givenNames, f.organization, f.position,
            f.phone,   f.email,      f.address,      f.comments};
}

double processorSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double childrenSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

QString digitsOf(const QString& text)
{
    QString digits;
    for (const QChar c : text)
        if (c.isDigit())
            digits += c;
    return digits;
}

// What a user's script makes of the `tesseract` command's text.
CardFields plainPath(const QString& text)
{
    CardFields f;
    static const QRegularExpression mail(QStringLiteral(R"([\w.+\-]+@[\w\-]+(\.[\w\-]+)+)"));
    // Seven or more digits, spaces, brackets or hyphens ending in a digit; spaces alone could fill
    // the seven, so the caller also counts real digits.
    static const QRegularExpression phone(QStringLiteral(R"(\+?[\d\s()\-]{7,}\d)"));
    QStringList phones;
    // Only the first non-empty line fills the name, because the surname is then never empty again;
    // that same line is still tested for e-mail and phone.
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        if (f.surname.isEmpty() && f.givenNames.isEmpty()) {
            // The first line is the name, family name first.
            const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            f.surname = words.value(0);
            f.givenNames = words.mid(1).join(QLatin1Char(' '));
        }
        if (f.email.isEmpty())
            f.email = mail.match(line).captured();
        // Whole lines are kept, not just the matched span, and lines with an @ are dropped so an
        // address full of digits is not read as a phone.
        if (digitsOf(line).size() >= 7 && phone.match(line).hasMatch() &&
            !line.contains(QLatin1Char('@')))
            phones.append(line);
    }
    f.phone = phones.join(QLatin1Char('\n'));
    return f;
}

struct Tally
{
    // Exact matches per degradation and field; each card adds 0 or 1 to every cell.
    std::array<std::array<int, FieldCount>, DegradationCount> exact{};
    std::array<int, DegradationCount> cards{};
    std::array<int, DegradationCount> phoneDigits{};
    // For the plain path this holds the processor time of the finished `tesseract` children, not
    // of this process.
    double seconds = 0;
    double wallSeconds = 0;
    int runs = 0;

    void add(Degradation d, const CardFields& expected, const CardFields& got)
    {
        const auto want = values(expected);
        const auto have = values(got);
        for (int i = 0; i < FieldCount; ++i)
            exact[int(d)][i] += want[i].trimmed() == have[i].trimmed();
        // Only digits are compared, so "+7 (495) 123-45-67" matches "74951234567"; several phones
        // are compared as one run of digits.
        phoneDigits[int(d)] += digitsOf(expected.phone) == digitsOf(got.phone);
        ++cards[int(d)];
    }
};

double percent(int part, int whole)
{
    // A zero total gives 0 instead of dividing by zero.
    return whole ? 100.0 * part / whole : 0;
}

void printTable(const char* title, const Tally& t)
{
    std::printf("\n%s: fields exact, %% (cards per degradation: %d)\n\n| degradation |", title,
                *std::max_element(t.cards.begin(), t.cards.end()));
    for (const char* name : FieldNames)
        std::printf(" %s |", name);
    std::printf(" phone digits | all |\n|---|");
    // Ten right-aligned columns: the eight fields, phone digits and all.
    for (int i = 0; i <= FieldCount + 1; ++i)
        std::printf("---:|");
    std::printf("\n");
    std::array<int, FieldCount> degradedExact{};
    int degradedCards = 0;
    int degradedDigits = 0;
    for (int d = 0; d < DegradationCount; ++d) {
        if (!t.cards[d])
            continue;
        std::printf("| %s |", qPrintable(degradationName(Degradation(d))));
        int all = 0;
        for (int i = 0; i < FieldCount; ++i) {
            std::printf(" %.0f |", percent(t.exact[d][i], t.cards[d]));
            all += t.exact[d][i];
            // Degradation 0 is left out of the degraded totals but still gets its own row.
            if (d > 0)
                degradedExact[i] += t.exact[d][i];
        }
        if (d > 0) {
            degradedCards += t.cards[d];
            degradedDigits += t.phoneDigits[d];
        }
        // "all" is exact fields over cards times eight, e.g. 60 exact of 10 cards gives 60 / 80 =
        // 75.0.
        std::printf(" %.0f | %.1f |\n", percent(t.phoneDigits[d], t.cards[d]),
                    percent(all, t.cards[d] * FieldCount));
    }
    int all = 0;
    std::printf("| **all degraded** |");
    for (int i = 0; i < FieldCount; ++i) {
        std::printf(" %.1f |", percent(degradedExact[i], degradedCards));
        all += degradedExact[i];
    }
    std::printf(" %.1f | %.1f |\n", percent(degradedDigits, degradedCards),
                percent(all, degradedCards * FieldCount));
    std::printf("\nnames (surname and given names) on the degraded set: %.1f%%\n",
                percent(degradedExact[0] + degradedExact[1], 2 * degradedCards));
    std::printf("processor time per card: %.2f s (wall %.2f s) over %d cards\n",
                t.runs ? t.seconds / t.runs : 0, t.runs ? t.wallSeconds / t.runs : 0, t.runs);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    int cardCount = int(sampleCards().size());
    // Index 0 is the program name, so a flag is only seen from 1 on; a missing or non-numeric
    // value gives 0 cards, and the minimum keeps the count within the sample set.
    if (const qsizetype at = args.indexOf(QStringLiteral("--cards")); at > 0)
        cardCount = std::min(cardCount, args.value(at + 1).toInt());
    const bool plain = !args.contains(QStringLiteral("--no-plain"));
    QString saveFolder;
    if (const qsizetype at = args.indexOf(QStringLiteral("--save")); at > 0)
        saveFolder = args.value(at + 1);
    const bool verbose = args.contains(QStringLiteral("--verbose"));
    QString only;
    if (const qsizetype at = args.indexOf(QStringLiteral("--only")); at > 0)
        only = args.value(at + 1);

    // Engine loading is timed apart so the per-card times cover recognition only.
    const double loadStart = processorSeconds();
    CardRecognizer recognizer;
    if (!recognizer.isReady()) {
        std::fprintf(stderr, "bench_recognition: %s\n", qPrintable(recognizer.errorString()));
        return 1;
    }
    const double loadSeconds = processorSeconds() - loadStart;

    // The temporary folder and the one image file in it are removed when dir goes out of scope.
    QTemporaryDir dir;
    Tally ours;
    Tally theirs;
    for (int c = 0; c < cardCount; ++c) {
        const SampleCard& sample = sampleCards()[c];
        const QImage rendered = renderCard(sample, styleFor(c));
        for (int d = 0; d < DegradationCount; ++d) {
            if (!only.isEmpty() && degradationName(Degradation(d)) != only)
                continue;
            // The seed changes with both card and degradation, e.g. card 2 with degradation 1
            // gives 63.
            const QImage image = degrade(rendered, Degradation(d), quint32(c * 31 + d));
            const QString imageFile = dir.filePath(QStringLiteral("card.png"));
            // Saved before recognition because the `tesseract` command later reads this file; each
            // image overwrites the last.
            image.save(imageFile);
            if (!saveFolder.isEmpty())
                image.save(QDir(saveFolder)
                               .filePath(QStringLiteral("card%1-%2.png")
                                             .arg(c)
                                             .arg(degradationName(Degradation(d)))));

            QElapsedTimer wall;
            wall.start();
            const double start = processorSeconds();
            const RecognizedCard card = recognizer.recognize(image);
            // The process clock sums all threads, so processor time can exceed wall time if
            // recognition runs in parallel.
            ours.seconds += processorSeconds() - start;
            ours.wallSeconds += double(wall.nsecsElapsed()) / 1e9;
            ++ours.runs;
            ours.add(Degradation(d), sample.fields, card.fields);
            if (verbose) {
                std::printf("card %d %s: turns %d, skew %.2f, %lld lines\n", c,
                            qPrintable(degradationName(Degradation(d))), card.quarterTurns,
                            card.skewDegrees, qlonglong(card.lines.size()));
                const auto want = values(sample.fields);
                const auto have = values(card.fields);
                bool wrong = false;
                for (int i = 0; i < FieldCount; ++i)
                    if (want[i].trimmed() != have[i].trimmed() && (wrong = true))
                        std::printf("card %d %s %s: want «%s» got «%s»\n", c,
                                    qPrintable(degradationName(Degradation(d))), FieldNames[i],
                                    qPrintable(QString(want[i]).replace('\n', " | ")),
                                    qPrintable(QString(have[i]).replace('\n', " | ")));
                // Confidence, box height and text of every recognized line are dumped only when
                // some field was wrong.
                if (wrong)
                    for (const OcrLine& line : card.lines)
                        std::printf("    %3.0f %4d «%s»\n", line.confidence, line.box.height(),
                                    qPrintable(line.text));
            }

            if (plain) {
                QProcess tesseract;
                wall.restart();
                // Child usage grows only once a child has finished and been waited for, so the
                // difference around waitForFinished covers this one run.
                const double childStart = childrenSeconds();
                tesseract.start(QStringLiteral("tesseract"),
                                {imageFile, QStringLiteral("stdout"), QStringLiteral("-l"),
                                 QStringLiteral("rus+eng")});
                // Waits at most 120000 ms, two minutes, per image.
                tesseract.waitForFinished(120000);
                theirs.seconds += childrenSeconds() - childStart;
                theirs.wallSeconds += double(wall.nsecsElapsed()) / 1e9;
                ++theirs.runs;
                theirs.add(Degradation(d), sample.fields,
                           plainPath(QString::fromUtf8(tesseract.readAllStandardOutput())));
            }
        }
    }

    printTable("Ours", ours);
    if (plain) {
        printTable("Plain path (tesseract command, regular expressions, first line as name)",
                   theirs);
        // Below 1 means our recognizer used less processor time than the command.
        std::printf("\nprocessor time, ours / the tesseract command: %.2f\n",
                    theirs.seconds > 0 ? ours.seconds / theirs.seconds : 0);
    }
    rusage self{};
    // On Linux ru_maxrss is in kilobytes, hence the division by 1024; for children it is the
    // largest single finished child, not a sum.
    getrusage(RUSAGE_SELF, &self);
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    std::printf("engine loading: %.2f s processor, once per process\n", loadSeconds);
    std::printf(
        "peak memory: ours %.0f MB (the whole benchmark process), tesseract command %.0f MB\n",
        self.ru_maxrss / 1024.0, children.ru_maxrss / 1024.0);
    return 0;
}
