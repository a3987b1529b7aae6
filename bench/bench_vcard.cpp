// vCard export, reading and import at 100,000 cards (and 1,000,000 with --large), each timed in
// processor time as a ratio to the least work of its kind measured in the same round: the plain
// scan of the card file (a read of every record decoding surname and given names, no copy) for
// export and import, and a memchr pass over the vCard file for reading. Peak memory of export and
// import is measured in a fresh process of this program each (--peak-of), above its start.

#include "interchange/vcardfile.h"
#include "interchange/vcardimport.h"
#include "interchange/vcardreader.h"
#include "store/cardfile.h"
#include "store/cardformat.h"
#include "store/cardlisting.h"
#include "store/cp1251.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Prints the reason to standard error and ends the whole process with status 1. Every failed check
// or I/O step therefore stops the run instead of printing a partial table. Open descriptors are
// left for the process exit to close.
[[noreturn]] void giveUp(const char* why)
{
    std::fprintf(stderr, "bench_vcard: %s\n", why);
    std::exit(1);
}

// Builds card i from its index alone. The surname root cycles through the seven roots, so i = 9
// takes roots[2] and gives "Сидоров9". The department is i % 97 and the record number is i, so the
// same count always writes the same file.
CardRecord generatedCard(qint32 i)
{
    static const QStringList roots{"Иван", "Петр", "Сидор", "Кузнец", "Смирн", "Орл", "Lee"};
    CardRecord record;
    record.setText(CardField::Surname, roots[i % roots.size()] + QStringLiteral("ов%1").arg(i));
    record.setText(CardField::GivenNames, QStringLiteral("Иван Петрович"));
    record.setText(CardField::Organization, QStringLiteral("ООО «Ромашка», отдел %1").arg(i % 97));
    record.setText(CardField::Position, QStringLiteral("Ведущий инженер"));
    // Two numbers joined by CR LF, so every card carries a multi-line value through export,
    // reading and import.
    record.setText(CardField::Phone, QStringLiteral("+7 495 123-45-67\r\n+7 916 765-43-21"));
    // The day is 1 + i % 28, padded to two digits, so it never passes 28. For example, i = 30
    // gives 3, written "03.03.1970".
    record.setText(CardField::BirthDate,
                   QStringLiteral("%1.03.1970").arg(1 + i % 28, 2, 10, QLatin1Char('0')));
    record.setText(CardField::EMail, QStringLiteral("user%1@example.ru").arg(i));
    record.setText(
        CardField::Address,
        QStringLiteral("Россия, 101000, г. Москва, ул. Мясницкая, д. %1, офис 2").arg(i));
    record.setText(CardField::Comments, QStringLiteral("Встречались на выставке"));
    record.setRecordNo(i);
    return record;
}

// Times one measurement. Only the processor time enters the ratios; the wall time is printed
// beside it.
struct Times
{
    double cpuMs = 0;
    double wallMs = 0;
};

// Processor time of every thread of this process, in milliseconds, built from the seconds and
// nanoseconds fields.
double cpuNow()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The processor clock is read before the wall timer starts, and both are read after the run, so
// the two spans cover the same call.
Times timed(const std::function<void()>& run)
{
    QElapsedTimer wall;
    const double cpu = cpuNow();
    wall.start();
    run();
    return {cpuNow() - cpu, double(wall.nsecsElapsed()) / 1e6};
}

// Reads the whole file in large blocks, handing each to `block`.
void readInBlocks(const QString& name, const std::function<void(const char*, qint64)>& block)
{
    const int fd = ::open(QFile::encodeName(name).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        giveUp("cannot open a file to scan");
    // Each call of block gets the n bytes just read, from 1 up to the buffer size. The buffer is
    // reused for the next read, so a callback must copy anything it needs after returning.
    std::vector<char> buffer(std::size_t(1) << 20);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0)
            giveUp("a read failed");
        if (n == 0)
            break;
        block(buffer.data(), n);
    }
    ::close(fd);
}

// The least any job over the card file does: read every record and decode its names.
qint64 plainScan(const QString& cardFileName)
{
    // Sum of decoded name lengths. The caller adds it to a total that is checked later, so the
    // decoding's result is used.
    qint64 characters = 0;
    // Holds the bytes of a record that one block ends inside, until the next block supplies the
    // rest.
    std::vector<char> carry;
    readInBlocks(cardFileName, [&](const char* data, qint64 size) {
        // Blocks of 1 MiB hold whole records but for the last piece of each.
        qint64 at = 0;
        // The first bytes of a block complete the record left over from the previous block. If
        // that block ended 100 bytes into a record, need is RecordSize − 100. Those bytes are
        // appended, and the completed record is decoded from the carry.
        if (!carry.empty()) {
            const qint64 need = cardformat::RecordSize - qint64(carry.size());
            carry.insert(carry.end(), data, data + std::min(need, size));
            at = std::min(need, size);
            if (qint64(carry.size()) == cardformat::RecordSize) {
                const CardRecordView record(carry.data());
                characters += cp1251::decode(record.rawText(CardField::Surname)).size() +
                              cp1251::decode(record.rawText(CardField::GivenNames)).size();
                carry.clear();
            }
        }
        for (; at + cardformat::RecordSize <= size; at += cardformat::RecordSize) {
            const CardRecordView record(data + at);
            characters += cp1251::decode(record.rawText(CardField::Surname)).size() +
                          cp1251::decode(record.rawText(CardField::GivenNames)).size();
        }
        // Whatever lies past the last whole record starts the next carry. When a block ends
        // exactly on a record boundary, this empties the carry.
        carry.assign(data + at, data + size);
    });
    return characters;
}

// The least any reading of the vCard file does: read it and find every line end.
qint64 memchrPass(const QString& vcardName)
{
    qint64 lines = 0;
    readInBlocks(vcardName, [&](const char* data, qint64 size) {
        const char* end = data + size;
        // The assignment in the condition jumps to the next '\n', and the step resumes one byte
        // past it. A null result from memchr ends the block's loop.
        for (const char* at = data;
             (at = static_cast<const char*>(std::memchr(at, '\n', std::size_t(end - at)))); ++at)
            ++lines;
    });
    return lines;
}

// Feeds VCardReader through a callback that returns read's byte count. Returns how many contacts
// nextEncoded yields before it returns false, which the caller compares with the card count.
qint64 readEveryContact(const QString& vcardName)
{
    const int fd = ::open(QFile::encodeName(vcardName).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        giveUp("cannot open the vCard file");
    VCardReader reader(
        [fd](char* data, qint64 size) { return qint64(::read(fd, data, std::size_t(size))); });
    qint64 contacts = 0;
    // As the import reads it: common values stay in the card file's bytes.
    while (reader.nextEncoded())
        ++contacts;
    ::close(fd);
    return contacts;
}

// The highest resident size of this process, and now, in KiB.
qint64 statusKiB(const char* key)
{
    // Finds the line starting with key, for example "VmHWM:   20480 kB". The key is cut off, the
    // rest trimmed, and the first word, 20480, is returned. Returns -1 if the file cannot be
    // opened or no line matches.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(std::strlen(key))).trimmed().split(' ').first().toLongLong();
    return -1;
}

// --peak-of JOB CARDFILE VCARD: runs one job in this fresh process and prints the peak resident
// size above the size at its start, in KiB.
int peakOf(const QString& job, const QString& cardFileName, const QString& vcardName)
{
    // The resident size before any card file work is subtracted from the high-water mark, so the
    // printed figure is what the job itself added.
    const qint64 start = statusKiB("VmRSS:");
    CardFile file;
    file.bind(cardFileName);
    if (job == QLatin1String("export")) {
        file.openReadOnly();
        if (!exportCardFileToVCard(vcardName, file))
            giveUp("the export failed");
    } else {
        // Any job other than export is treated as an import into a freshly created card file.
        file.create(true);
        if (importVCardFile(file, vcardName).status != VCardFileImport::Status::Imported)
            giveUp("the import failed");
    }
    std::printf("%lld\n", static_cast<long long>(statusKiB("VmHWM:") - start));
    return 0;
}

// Sorts its own copy, so the caller's vector stays in order. With an even count it returns the
// upper of the two middle values: four values give index 2. The vector must not be empty.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Row
{
    const char* name;
    const char* baseline;
    double goal; // 0: none
    std::vector<double> ratios;
    std::vector<double> cpu;
    std::vector<double> wall;
};

void printRow(const Row& row)
{
    const double ratio = median(row.ratios);
    // The verdict stays empty for a goal of 0. With goal 10 and ratio 7.3 it reads "≤ 10×: met".
    QByteArray verdict = "";
    if (row.goal > 0)
        verdict = QByteArray("≤ ") + QByteArray::number(row.goal) +
                  "×: " + (ratio <= row.goal ? "met" : "MISSED");
    std::printf("| %s | %.0f | %.0f | %.1f× %s | %s |\n", row.name, median(row.cpu),
                median(row.wall), ratio, row.baseline, verdict.constData());
}

// Writes count generated cards and lists them all. It then runs rounds + 1 rounds, each wanted job
// paired with its baseline, before the copies, the peak measurements and the table.
void runSize(qint32 count, int rounds, const QString& self, const QString& only,
             const QString& keepIn)
{
    const auto wanted = [&](const char* job) {
        return only.isEmpty() || only == QLatin1String(job);
    };
    // The temporary folder and every file in it are removed when this function returns, which is
    // why --keep copies them out first.
    QTemporaryDir dir;
    const QString cardFileName = dir.filePath(QStringLiteral("kardoli.kcf"));
    const QString vcardName = dir.filePath(QStringLiteral("all.vcf"));
    const QString listedName = dir.filePath(QStringLiteral("listed.vcf"));
    const QString importedName = dir.filePath(QStringLiteral("imported.kcf"));
    {
        QFile out(cardFileName);
        if (!out.open(QIODevice::WriteOnly))
            giveUp("cannot write the card file");
        QByteArray piece;
        for (qint32 i = 0; i < count; ++i) {
            piece += generatedCard(i).bytes();
            // Cards accumulate in piece, which is written once it reaches 1 MiB or after the last
            // card.
            if (piece.size() >= (1 << 20) || i + 1 == count) {
                out.write(piece);
                piece.clear();
            }
        }
    }
    CardFile file;
    file.bind(cardFileName);
    file.openReadOnly();
    CardListing listing;
    // A listing with every card accepted, used by the export of listed lines.
    listCards(
        file, [](CardRecordView) { return true; }, listing);

    Row exportRow{"export of every card, file order", "scan", 10, {}, {}, {}};
    Row listedRow{"export of every listed line, read by record number", "scan", 10, {}, {}, {}};
    Row readRow{"reading the vCard file", "memchr", 10, {}, {}, {}};
    Row importRow{"import of every card into an empty file", "scan", 20, {}, {}, {}};
    qint64 keep = 0;
    // Round 0 runs every wanted job, but pair discards its times, so rounds counts only the
    // recorded rounds.
    for (int round = 0; round <= rounds; ++round) {
        const auto pair = [&](Row& row, const std::function<void()>& baseline,
                              const std::function<void()>& job) {
            // The baseline runs right before its job in each round, so both meet the same machine
            // load. The ratio is job processor time over baseline processor time: 850 ms against
            // 100 ms gives 8.5.
            const Times base = timed(baseline);
            const Times done = timed(job);
            if (round == 0)
                return; // warming the cache
            row.ratios.push_back(done.cpuMs / base.cpuMs);
            row.cpu.push_back(done.cpuMs);
            row.wall.push_back(done.wallMs);
        };
        const auto scan = [&] { keep += plainScan(cardFileName); };
        if (wanted("export"))
            pair(exportRow, scan, [&] {
                if (!exportCardFileToVCard(vcardName, file))
                    giveUp("the export failed");
            });
        if (wanted("export"))
            pair(listedRow, scan, [&] {
                // The listed export must report writing exactly count cards.
                if (const Result<qint64> written = exportListedCards(listedName, file, listing, {});
                    !written || written.value() != count)
                    giveUp("the export of the listed lines failed");
            });
        // When only read or import is wanted, the export jobs never run, so round 0 writes the
        // vCard file those jobs read.
        if (round == 0 && !QFileInfo::exists(vcardName) && !exportCardFileToVCard(vcardName, file))
            giveUp("the export failed");
        if (wanted("read"))
            pair(
                readRow, [&] { keep += memchrPass(vcardName); },
                [&] {
                    if (readEveryContact(vcardName) != count)
                        giveUp("the export does not read back");
                });
        if (!wanted("import"))
            continue;
        // The import target is deleted and created anew each round. Every import, including the
        // warming one, therefore starts empty and must add all count cards.
        QFile::remove(importedName);
        CardFile imported;
        imported.bind(importedName);
        imported.create(true);
        pair(importRow, scan, [&] {
            const VCardFileImport result = importVCardFile(imported, vcardName);
            if (result.report.added != count)
                giveUp("the import did not add every card");
        });
    }
    // keep sums every baseline's result. Checking it uses the scans' output and stops the run if
    // they found nothing.
    if (keep == 0)
        giveUp("the scans found nothing");
    // The files as written, for a byte-for-byte comparison with another build's.
    if (!keepIn.isEmpty())
        for (const QString& name : {cardFileName, vcardName, listedName, importedName})
            if (QFileInfo::exists(name)) {
                // The copies are taken before the peak runs, which delete and rewrite listed.vcf
                // and imported.kcf.
                const QString kept = QDir(keepIn).filePath(QFileInfo(name).fileName());
                QFile::remove(kept);
                if (!QFile::copy(name, kept))
                    giveUp("cannot keep a file");
            }

    const auto peak = [&](const char* job, const QString& cards, const QString& vcard) {
        // Deletes the file the child will write: the card file for an import, the vCard file for
        // an export. The export peak is given listed.vcf, so all.vcf stays as the import's input.
        QFile::remove(job == QByteArray("import") ? cards : vcard);
        QProcess child;
        // The child is this program with --peak-of, so each peak is measured in its own process,
        // apart from this one's allocations. It waits without a time limit and returns the KiB the
        // child prints.
        child.start(self, {QStringLiteral("--peak-of"), QString::fromLatin1(job), cards, vcard});
        if (!child.waitForFinished(-1) || child.exitCode() != 0)
            giveUp("a peak measurement failed");
        return child.readAllStandardOutput().trimmed().toLongLong();
    };
    // The import memory goal is measured against the vCard file's size. A 100 MiB file gives
    // 102400 KiB, so the import may add up to 204800 KiB.
    const qint64 vcardKiB = QFileInfo(vcardName).size() / 1024;
    const qint64 exportPeak = wanted("export") ? peak("export", cardFileName, listedName) : 0;
    const qint64 importPeak = wanted("import") ? peak("import", importedName, vcardName) : 0;

    std::printf("\n%d cards: card file %.0f MiB, vCard file %.0f MiB; %d rounds, medians\n\n",
                count, double(QFileInfo(cardFileName).size()) / (1 << 20), double(vcardKiB) / 1024,
                rounds);
    std::printf("| job | cpu ms | wall ms | ratio | goal |\n|---|---:|---:|---:|---|\n");
    for (const Row* row : {&exportRow, &listedRow, &readRow, &importRow})
        if (!row->ratios.empty())
            printRow(*row);
    std::printf("\npeak memory above the process's start: export %.1f MiB; import %.1f MiB "
                "(%.2f× the vCard file; goal ≤ 2×: %s)\n",
                double(exportPeak) / 1024, double(importPeak) / 1024,
                double(importPeak) / double(vcardKiB),
                importPeak <= 2 * vcardKiB ? "met" : "MISSED");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    // A child started for a peak measurement has exactly five arguments: the program, the flag,
    // the job and the two files.
    if (arguments.size() == 5 && arguments[1] == QLatin1String("--peak-of"))
        return peakOf(arguments[2], arguments[3], arguments[4]);
    int rounds = 5;
    QString only;
    QString keepIn;
    QList<qint32> sizes{100000};
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        // --size replaces the list, while --large appends one million. So "--size 5000 --large"
        // runs both sizes, but "--large --size 5000" runs only 5000. A --rounds value below 1
        // becomes 1. An unknown argument, or a flag without its value, prints the usage and exits.
        if (arguments[i] == QLatin1String("--large"))
            sizes.append(1000000);
        else if (arguments[i] == QLatin1String("--rounds") && i + 1 < arguments.size())
            rounds = std::max(1, arguments[++i].toInt());
        else if (arguments[i] == QLatin1String("--size") && i + 1 < arguments.size())
            sizes = {arguments[++i].toInt()};
        else if (arguments[i] == QLatin1String("--only") && i + 1 < arguments.size())
            only = arguments[++i];
        else if (arguments[i] == QLatin1String("--keep") && i + 1 < arguments.size())
            keepIn = arguments[++i];
        else
            giveUp("usage: bench_vcard [--size N] [--rounds R] [--large] "
                   "[--only export|read|import] [--keep FOLDER]");
    }
    // Sizes of a million or more run half the rounds, at least one, so 5 rounds become 2.
    for (const qint32 count : sizes)
        runSize(count, count >= 1000000 ? std::max(1, rounds / 2) : rounds,
                QCoreApplication::applicationFilePath(), only, keepIn);
    return 0;
}
