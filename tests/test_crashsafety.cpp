// A program killed at any moment of adding, editing or deleting cards, of importing a vCard file
// or of saving its settings leaves a file that is the file before or after the change under
// way, and that the next start reads: a card file of whole records, a settings file of the old
// or the new bytes.
//
// Kills per case: KARDOLIA_CRASH_KILLS when set (the stress run), else DefaultKills.

#include "settings/profilefile.h"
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
    void killedAtRandomMoments_data();
    void killedAtRandomMoments();
};

namespace {

constexpr int DefaultKills = 60;
// An import rewrites the whole file; beyond this many cards the test starts it again small.
constexpr qint64 ImportRestartCards = 400;

QByteArray readFile(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString& name, const QByteArray& bytes)
{
    QFile f(name);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

CardRecord startCard(int k)
{
    CardRecord r;
    r.setText(CardField::Surname, QStringLiteral("Начало%1").arg(k));
    r.setRecordNo(k);
    return r;
}

QByteArray startCards()
{
    QByteArray bytes;
    for (int k = 0; k < 40; ++k)
        bytes += startCard(k).bytes().toByteArray();
    return bytes;
}

// A settings file as a user has it: lines of the program's own and of others.
QByteArray startSettings()
{
    return "; kept by hand\r\n"
           "[option]\r\n"
           "FormVersion=0\r\n"
           "NormPos=10,10,600,400\r\n"
           "\r\n"
           "[other]\r\n"
           "Key=Value\r\n";
}

enum class Kind
{
    Churn,
    Import,
    Settings,
};

// The worker's name for the job.
QString jobName(Kind kind)
{
    switch (kind) {
    case Kind::Churn:
        return QStringLiteral("churn");
    case Kind::Import:
        return QStringLiteral("import");
    case Kind::Settings:
        return QStringLiteral("settings");
    }
    return {};
}

} // namespace

Q_DECLARE_METATYPE(Kind)

void TestCrashSafety::killedAtRandomMoments_data()
{
    QTest::addColumn<Kind>("kind");
    // The longest wait, in microseconds, between the first change begun and the kill.
    QTest::addColumn<int>("longestWait");
    QTest::newRow("add, edit and delete") << Kind::Churn << 20000;
    QTest::newRow("import") << Kind::Import << 40000;
    QTest::newRow("settings save") << Kind::Settings << 30000;
}

void TestCrashSafety::killedAtRandomMoments()
{
    QFETCH(Kind, kind);
    QFETCH(int, longestWait);
    const int kills = qEnvironmentVariableIsSet("KARDOLIA_CRASH_KILLS")
                          ? qEnvironmentVariableIntValue("KARDOLIA_CRASH_KILLS")
                          : DefaultKills;
    QVERIFY(kills > 0);
    const bool cards = kind != Kind::Settings;

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The worker's own files (the vCard files, the copies it tries a change on) stay out of the
    // folder under test.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("scratch")));
    const QString scratch = dir.filePath(QStringLiteral("scratch"));
    const QString name = cards ? QStringLiteral("cards.kcf") : QStringLiteral("kardoli.ini");
    const QString target = dir.filePath(name);
    QVERIFY(writeFile(target, cards ? startCards() : startSettings()));

    QRandomGenerator random(20261215);
    int changesBegun = 0, foundBefore = 0, foundAfter = 0, foundUnchanged = 0, strayFiles = 0;
    int restarts = 0;
    qint64 largest = 0;

    for (int kill = 0; kill < kills; ++kill) {
        if (kind == Kind::Import && readFile(target).size() > ImportRestartCards * RecordSize) {
            QVERIFY(writeFile(target, startCards()));
            ++restarts;
        }
        const QByteArray start = readFile(target);
        QProcess worker;
        // The job, the file, a scratch folder where the job needs one, the worker's random start.
        QStringList arguments{jobName(kind), target};
        if (kind != Kind::Churn)
            arguments << scratch;
        arguments << QString::number(random.generate());
        worker.start(QStringLiteral(CARD_FILE_WORKER), arguments);
        QVERIFY(worker.waitForStarted());
        // Killed once it is at work: during its first change or any of the next ones.
        QVERIFY2(worker.waitForReadyRead(10000), worker.readAllStandardError().constData());
        QThread::usleep(random.bounded(longestWait));
        worker.kill(); // SIGKILL
        QVERIFY(worker.waitForFinished());
        QVERIFY2(worker.exitStatus() == QProcess::CrashExit,
                 worker.readAllStandardError().constData());

        // What a writer killed before its rename left beside the file.
        const auto leftovers = [&] {
            QStringList names =
                QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
            names.removeAll(name);
            names.removeAll(QStringLiteral("data.bak"));
            return names;
        };
        const int before = int(leftovers().size());
        // The next start: opening the card file puts back a write the kill left torn; the
        // settings file is read as it is.
        CardFile file;
        if (cards) {
            file.bind(target);
            file.openExisting();
        }
        const ProfileFile settings = cards ? ProfileFile() : ProfileFile::load(target);
        const QByteArray now = readFile(target);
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
        if (cards) {
            // Whole records, each numbered by its place, and the next start reads them.
            QCOMPARE(now.size() % RecordSize, 0);
            file.forEachRecord([&](qint64 index, const CardRecord& record) {
                if (record.recordNo() != index)
                    qFatal("record %lld carries number %d", index, record.recordNo());
                return true;
            });
            largest = std::max(largest, file.recordCount());
        } else {
            // The next start finds the values of a whole save, and the lines of others kept.
            QVERIFY(now.startsWith("; kept by hand\r\n[option]\r\n"));
            QVERIFY(settings.value(QStringLiteral("option"), QStringLiteral("NormPos")));
            QCOMPARE(settings.value(QStringLiteral("other"), QStringLiteral("Key")),
                     QStringLiteral("Value"));
        }

        const QStringList left = leftovers();
        switch (kind) {
        case Kind::Churn:
            // Opening cleared the card file's (and a torn write's record); the work file's stay
            // (another window may write it).
            for (const QString& entry : left)
                QVERIFY2(entry.startsWith(QStringLiteral(".data.bak.")), qPrintable(entry));
            break;
        case Kind::Import:
            QVERIFY2(left.isEmpty(),
                     qPrintable(QStringLiteral("kill %1: left beside the card file after its "
                                               "opening: %2")
                                    .arg(kill)
                                    .arg(left.join(QStringLiteral(", ")))));
            break;
        case Kind::Settings:
            // Nothing removes them: with no lock on the settings file, a temporary file may be
            // another window's save under way. They are its own, by their names.
            for (const QString& entry : left) {
                QVERIFY2(entry.startsWith(QStringLiteral(".kardoli.ini.")), qPrintable(entry));
                qInfo("kill %d left %s beside the settings file", kill, qPrintable(entry));
            }
            break;
        }
        for (const QString& entry : left)
            QFile::remove(dir.filePath(entry));
        strayFiles += kind == Kind::Settings ? int(left.size()) : before;
    }

    switch (kind) {
    case Kind::Churn:
        std::printf("crash harness, add, edit and delete: %d kills, %d changes begun, file found "
                    "as before the change %d times, after it %d times, untouched %d times; 0 "
                    "torn or lost records; %d temporary files of interrupted deletions cleared; "
                    "up to %lld cards\n",
                    kills, changesBegun, foundBefore, foundAfter, foundUnchanged, strayFiles,
                    largest);
        break;
    case Kind::Import:
        std::printf("crash harness, import: %d kills, %d imports begun, file found as before the "
                    "import %d times, after it %d times, untouched %d times; 0 torn or lost "
                    "records; %d temporary files of interrupted imports cleared by the next "
                    "opening; up to %lld cards (%d times started again at 40)\n",
                    kills, changesBegun, foundBefore, foundAfter, foundUnchanged, strayFiles,
                    largest, restarts);
        break;
    case Kind::Settings:
        std::printf("crash harness, settings save: %d kills, %d saves begun, file found as before "
                    "the save %d times, after it %d times, untouched %d times; 0 torn or mixed "
                    "files; %d temporary files left beside it\n",
                    kills, changesBegun, foundBefore, foundAfter, foundUnchanged, strayFiles);
        break;
    }
}

QTEST_GUILESS_MAIN(TestCrashSafety)
#include "test_crashsafety.moc"
