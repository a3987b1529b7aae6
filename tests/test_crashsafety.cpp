// A program killed at any moment of adding, editing or deleting leaves a card file of whole
// records that is the file before or after the change under way, and that the next start reads.

#include "store/cardfile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstdio>

using cardformat::RecordSize;

class TestCrashSafety : public QObject
{
    Q_OBJECT
private slots:
    void killedAtRandomMoments();
};

namespace {

constexpr int Kills = 300;

QByteArray readFile(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

CardRecord startCard(int k)
{
    CardRecord r;
    r.setText(CardField::Surname, QStringLiteral("Начало%1").arg(k));
    r.setRecordNo(k);
    return r;
}

} // namespace

void TestCrashSafety::killedAtRandomMoments()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString cards = dir.filePath(QStringLiteral("cards.kcf"));
    {
        QFile f(cards);
        QVERIFY(f.open(QIODevice::WriteOnly));
        for (int k = 0; k < 40; ++k)
            f.write(startCard(k).bytes().data(), RecordSize);
    }
    QRandomGenerator random(20261215);
    int changesBegun = 0, foundBefore = 0, foundAfter = 0, foundUnchanged = 0, strayFiles = 0;
    qint64 largest = 0;

    for (int kill = 0; kill < Kills; ++kill) {
        const QByteArray start = readFile(cards);
        QProcess worker;
        worker.start(QStringLiteral(CARD_FILE_WORKER),
                     {QStringLiteral("churn"), cards, QString::number(random.generate())});
        QVERIFY(worker.waitForStarted());
        // Killed once it is at work: during its first change or any of the next ones.
        QVERIFY(worker.waitForReadyRead(10000));
        QThread::usleep(random.bounded(20000));
        worker.kill(); // SIGKILL
        QVERIFY(worker.waitForFinished());
        QVERIFY2(worker.exitStatus() == QProcess::CrashExit,
                 worker.readAllStandardError().constData());

        // What a deletion killed before its rename left beside the file.
        const auto leftovers = [&] {
            QStringList names =
                QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
            names.removeAll(QStringLiteral("cards.kcf"));
            names.removeAll(QStringLiteral("data.bak"));
            return names;
        };
        const int before = int(leftovers().size());
        // The next start: opening puts back a write the kill left torn.
        CardFile file;
        file.bind(cards);
        file.openExisting();
        const QByteArray now = readFile(cards);
        const QByteArray hash = QCryptographicHash::hash(now, QCryptographicHash::Sha1).toHex();
        const QList<QByteArray> lines = worker.readAllStandardOutput().split('\n');
        // The last whole line names the change under way; none: killed before the first.
        QByteArray last;
        for (const QByteArray& line : lines) {
            if (line.size() == 81)
                last = line;
        }
        changesBegun += int(lines.size()) - 1;
        if (last.isEmpty()) {
            QCOMPARE(now, start);
            ++foundUnchanged;
        } else {
            const QList<QByteArray> hashes = last.split(' ');
            QVERIFY2(
                hash == hashes[0] || hash == hashes[1],
                qPrintable(
                    QStringLiteral("kill %1: the file is neither before nor after").arg(kill)));
            ++(hash == hashes[0] ? foundBefore : foundAfter);
        }
        // Whole records, each numbered by its place, and the next start reads them.
        QCOMPARE(now.size() % RecordSize, 0);
        file.forEachRecord([&](qint64 index, const CardRecord& record) {
            if (record.recordNo() != index)
                qFatal("record %lld carries number %d", index, record.recordNo());
            return true;
        });
        largest = std::max(largest, file.recordCount());

        // Opening cleared the card file's (and a torn write's record); the work file's stay
        // (another window may write it).
        for (const QString& entry : leftovers()) {
            QVERIFY2(entry.startsWith(QStringLiteral(".data.bak.")), qPrintable(entry));
            QFile::remove(dir.filePath(entry));
        }
        strayFiles += before;
    }
    std::printf("crash harness: %d kills, %d changes begun, file found as before the change "
                "%d times, after it %d times, untouched %d times; 0 torn or lost records; "
                "%d temporary files of interrupted deletions cleared; up to %lld cards\n",
                Kills, changesBegun, foundBefore, foundAfter, foundUnchanged, strayFiles, largest);
}

QTEST_GUILESS_MAIN(TestCrashSafety)
#include "test_crashsafety.moc"
