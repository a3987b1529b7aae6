// Ctrl+C and SIGTERM on the real program while a long export or import runs: the job stops as
// "Отмена" stops it in the window, the files stay as they were, standard error says so in Russian
// and the exit code is 1.

#include "interchange/vcardwriter.h"
#include "store/cardformat.h"
#include "store/cardrecord.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>

namespace {

const QString Program = QStringLiteral(KARDOLIA_PROGRAM);

CardRecord generatedCard(qint32 i)
{
    CardRecord record;
    record.setText(CardField::Surname, QStringLiteral("Иванов%1").arg(i));
    record.setText(CardField::GivenNames, QStringLiteral("Иван Петрович"));
    record.setText(CardField::Organization, QStringLiteral("ООО «Ромашка», отдел %1").arg(i % 97));
    record.setText(CardField::Phone, QStringLiteral("+7 495 123-45-67\r\n+7 916 765-43-21"));
    record.setText(CardField::EMail, QStringLiteral("user%1@example.ru").arg(i));
    record.setText(CardField::Address, QStringLiteral("Москва, ул. Мясницкая, д. %1").arg(i));
    record.setRecordNo(i);
    return record;
}

// Enough cards that the job runs well beyond the moment it is caught in.
constexpr qint32 ManyCards = 150000;

void writeCardFile(const QString& name, qint32 count)
{
    QFile out(name);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QByteArray piece;
    for (qint32 i = 0; i < count; ++i) {
        piece += generatedCard(i).bytes();
        if (piece.size() >= (1 << 20) || i + 1 == count) {
            QCOMPARE(out.write(piece), piece.size());
            piece.clear();
        }
    }
}

QByteArray vcardOf(qint32 from, qint32 count)
{
    QByteArray text;
    for (qint32 i = from; i < from + count; ++i)
        appendVCard(text, generatedCard(i));
    return text;
}

// Every file of the folder, hidden ones included, with a hash of its bytes.
QMap<QString, QByteArray> folderState(const QString& folder)
{
    QMap<QString, QByteArray> state;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        QFile file(dir.filePath(name));
        QCryptographicHash hash(QCryptographicHash::Sha1);
        if (file.open(QIODevice::ReadOnly))
            hash.addData(&file);
        state.insert(name, hash.result().toHex());
    }
    return state;
}

// Whether the folder holds a temporary file of the job: the job is under way.
bool jobUnderWay(const QString& folder, const QString& target)
{
    const QStringList temporary = QDir(folder).entryList({QStringLiteral(".%1.*").arg(target)},
                                                         QDir::Files | QDir::Hidden | QDir::System);
    return !temporary.isEmpty();
}

// Sends `signal` to the program once its job is under way: the program is stopped while the
// folder is looked at, so it cannot finish in between.
bool signalMidJob(QProcess& program, const QString& folder, const QString& target, int signal)
{
    const pid_t pid = pid_t(program.processId());
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000 && program.state() == QProcess::Running) {
        ::kill(pid, SIGSTOP);
        const bool underWay = jobUnderWay(folder, target);
        if (underWay)
            ::kill(pid, signal);
        ::kill(pid, SIGCONT);
        if (underWay)
            return true;
        QTest::qSleep(2);
    }
    return false;
}

} // namespace

class TestInterrupt : public QObject
{
    Q_OBJECT
private slots:
    void aSignalMidJobLeavesTheFilesAsTheyWere_data()
    {
        QTest::addColumn<QString>("job");
        QTest::addColumn<int>("signal");
        QTest::newRow("export, Ctrl+C") << "export" << SIGINT;
        QTest::newRow("export, SIGTERM") << "export" << SIGTERM;
        QTest::newRow("import of a file, Ctrl+C") << "import" << SIGINT;
        QTest::newRow("import of standard input, Ctrl+C") << "stdin" << SIGINT;
        QTest::newRow("import into a new card file, SIGTERM") << "new" << SIGTERM;
    }

    void aSignalMidJobLeavesTheFilesAsTheyWere()
    {
        QFETCH(QString, job);
        QFETCH(int, signal);
        QTemporaryDir dir;
        const QString cards = dir.filePath(QStringLiteral("cards.kcf"));
        const QString vcard = dir.filePath(QStringLiteral("cards.vcf"));
        QStringList arguments;
        QString target = QStringLiteral("cards.kcf");
        QByteArray input; // for standard input, given in two halves
        if (job == QLatin1String("export")) {
            writeCardFile(cards, ManyCards);
            QFile old(vcard);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(vcardOf(0, 2));
            old.close();
            arguments = {QStringLiteral("--export-vcard"), vcard, cards};
            target = QStringLiteral("cards.vcf");
        } else {
            if (job != QLatin1String("new"))
                writeCardFile(cards, 3);
            if (job == QLatin1String("stdin")) {
                input = vcardOf(1000, 2000);
                arguments = {QStringLiteral("--import-vcard"), QStringLiteral("-"), cards};
            } else {
                QFile in(vcard);
                QVERIFY(in.open(QIODevice::WriteOnly));
                for (qint32 from = 1000; from < 1000 + ManyCards; from += 10000)
                    in.write(vcardOf(from, 10000));
                in.close();
                arguments = {QStringLiteral("--import-vcard"), vcard, cards};
            }
        }
        const QMap<QString, QByteArray> before = folderState(dir.path());

        QProcess program;
        program.setWorkingDirectory(dir.path());
        program.start(Program, arguments);
        QVERIFY(program.waitForStarted());
        if (!input.isEmpty()) {
            // The first half is read and written; the rest waits for the signal.
            program.write(input.first(input.size() / 2));
            QVERIFY(program.waitForBytesWritten());
        }
        QVERIFY2(signalMidJob(program, dir.path(), target, signal),
                 "the job ended before it could be caught under way");
        if (!input.isEmpty()) {
            program.write(input.sliced(input.size() / 2));
            program.closeWriteChannel();
        }
        QVERIFY(program.waitForFinished(60000));

        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        QCOMPARE(QString::fromUtf8(program.readAllStandardError()),
                 QStringLiteral("kardolia: задание прервано, файлы остались прежними.\n"));
        QCOMPARE(folderState(dir.path()), before);
    }
};

QTEST_GUILESS_MAIN(TestInterrupt)
#include "test_interrupt.moc"
