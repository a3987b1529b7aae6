// The command line: each option, each exit code, missing and unreadable files.

#include "app/commandline.h"
#include "interchange/vcardwriter.h"
#include "store/cardrecord.h"
#include "store/fileio.h"
#include "store/writejournal.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <cerrno>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Builds a record with only the surname, given names and record number set. The tests use it both
// for the card file that init writes and, as raw bytes, for the competing file in the rename test.
CardRecord card(const QString& surname, const QString& givenNames, qint32 recordNo)
{
    CardRecord record;
    record.setText(CardField::Surname, surname);
    record.setText(CardField::GivenNames, givenNames);
    record.setRecordNo(recordNo);
    return record;
}

// The outcome of one command. code is what runCommand returns, or -1 from runGuarded when the
// child was killed or could not be started. out and err hold everything written to standard output
// and standard error.
struct Run
{
    int code;
    QString out;
    QString err;
};

// Prepends "kardolia" as the program name because parseCommandLine takes the whole argument list,
// program name included. showProgress is passed through so the terminal progress lines can be
// checked.
Run run(const QStringList& arguments, bool showProgress = false)
{
    // Value-initialised, so code is 0 and both strings are empty until runCommand fills them.
    Run result{};
    QTextStream out(&result.out);
    QTextStream err(&result.err);
    result.code =
        runCommand(parseCommandLine(QStringList{"kardolia"} + arguments), out, err, showProgress);
    // QTextStream buffers its output. Without these flushes the strings in result could be missing
    // the command's last lines when they are compared.
    out.flush();
    err.flush();
    return result;
}

// Creates the file or cuts it to nothing before writing. A failed open ends only this helper; the
// calling test goes on, but it is already marked failed.
void writeAll(const QString& name, const QByteArray& bytes)
{
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A missing or unopenable file reads as an empty byte array. So "the file is still absent" and
// "the file is empty" look the same to a comparison.
QByteArray readAll(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The command run in a child process that is killed after `seconds`: an input that blocks or
// grows without end fails the test instead of hanging it. The code is -1 when it was killed.
Run runGuarded(const QStringList& arguments, int seconds)
{
    // The child cannot hand its results back through memory, so its standard error text travels
    // through this file in the current per-test folder. Standard output is not carried back, so
    // out is always empty in a guarded run.
    const QString errFile = QDir::current().absoluteFilePath(".guarded-err");
    // The child runs the command in a copy of this process and leaves with _exit, carrying the
    // command's exit code. This skips the test framework's teardown in the copy.
    const pid_t child = ::fork();
    if (child == 0) {
        const Run result = run(arguments);
        QFile err(errFile);
        if (err.open(QIODevice::WriteOnly))
            err.write(result.err.toUtf8());
        err.close();
        ::_exit(result.code);
    }
    // Starts at -1. If fork fails (child < 0), the caller sees -1, the same value a timed-out
    // child gives.
    Run result{-1, {}, {}};
    if (child < 0)
        return result;
    QElapsedTimer timer;
    timer.start();
    int status = 0;
    // Polls every 10 ms without blocking; waitpid with WNOHANG returns 0 while the child still
    // runs. With seconds = 20, the child is killed once more than 20000 ms have passed.
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (timer.elapsed() > seconds * 1000) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            // The error file is removed on the kill path as well. Tests that compare the folder
            // listing before and after a guarded run would otherwise see a stray entry.
            QFile::remove(errFile);
            return result;
        }
        QTest::qSleep(10);
    }
    // Only a normal exit carries a code. A child that ended on a signal leaves code at -1.
    if (WIFEXITED(status))
        result.code = WEXITSTATUS(status);
    result.err = QString::fromUtf8(readAll(errFile));
    QFile::remove(errFile);
    return result;
}

// The file's kind and identity, to show it was left alone.
QString kindOf(const QString& name)
{
    // lstat rather than stat, so a symbolic link is described as itself and not as the card file
    // it points to. A link replaced by a regular file therefore changes the result.
    struct stat info;
    if (::lstat(QFile::encodeName(name).constData(), &info) != 0)
        return QStringLiteral("missing");
    // Joins the mode, inode and size. Replacing the entry (a new inode), changing its type or
    // permissions (mode), or writing into it (size) each produce a different string.
    return QStringLiteral("%1:%2:%3").arg(info.st_mode).arg(info.st_ino).arg(info.st_size);
}

} // namespace

// Each test runs in a fresh temporary folder. init makes that folder current and writes
// kardoli.kcf into it with two cards. cleanup switches back to the previous folder, and the next
// init's new QTemporaryDir deletes the old one.
class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // Replacing the unique_ptr destroys the previous test's QTemporaryDir, which removes that
        // folder and everything in it.
        m_dir = std::make_unique<QTemporaryDir>();
        m_previous = QDir::currentPath();
        QDir::setCurrent(m_dir->path());
        // Two cards with record numbers 0 and 1. Their bytes, in this order, make up the card
        // file. The export test expects writeVCards of m_cards in the same order.
        m_cards = {card("Иванов", "Иван", 0), card("Петров", "Пётр", 1)};
        writeAll("kardoli.kcf",
                 m_cards[0].bytes().toByteArray() + m_cards[1].bytes().toByteArray());
    }

    // Only the current folder is restored here. The temporary folder itself lives until m_dir is
    // replaced or the test object is destroyed.
    void cleanup() { QDir::setCurrent(m_previous); }

    // The expected card file carries a prefix. "=" means the rest exactly. "/" means the rest
    // appended to the current folder's absolute path, so "sub/work.kcf" must become
    // <cwd>/sub/work.kcf. No prefix means compared as written.
    void theWindowOpensTheNamedCardFile_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("cardFile");
        QTest::newRow("none") << QStringList{} << "kardoli.kcf";
        QTest::newRow("relative") << QStringList{"sub/work.kcf"} << "/sub/work.kcf";
        QTest::newRow("absolute") << QStringList{"/srv/cards.kcf"} << "=/srv/cards.kcf";
    }

    // An argument named Contacts.VCF is not taken as a card file. The window still opens the
    // default kardoli.kcf, and the vCard name is made absolute against the current folder.
    void aVCardFileIsOfferedForImportIntoTheDefaultCardFile()
    {
        const CommandLine command = parseCommandLine({"kardolia", "Contacts.VCF"});
        QCOMPARE(command.action, CommandLine::Action::Window);
        QCOMPARE(command.cardFile, QStringLiteral("kardoli.kcf"));
        QCOMPARE(command.vcardFile, QDir::current().absoluteFilePath("Contacts.VCF"));
    }

    void theWindowOpensTheNamedCardFile()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, cardFile);
        const CommandLine command = parseCommandLine(QStringList{"kardolia"} + arguments);
        QCOMPARE(command.action, CommandLine::Action::Window);
        // Chooses the comparison by the prefix described in the data function.
        if (cardFile.startsWith('='))
            QCOMPARE(command.cardFile, cardFile.mid(1));
        else if (cardFile.startsWith('/'))
            QCOMPARE(command.cardFile, QDir::current().absolutePath() + cardFile);
        else
            QCOMPARE(command.cardFile, cardFile);
    }

    // For help, only one fragment of the text is checked, since the output is only searched for
    // it. For the version, the whole line including its newline must appear.
    void helpAndVersion_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("printed");
        QTest::newRow("--help") << "--help"
                                << "--export-vcard OUT.vcf";
        QTest::newRow("-h") << "-h"
                            << "Использование: kardolia";
        QTest::newRow("--version") << "--version"
                                   << "kardolia 1.30\n";
        QTest::newRow("-v") << "-v"
                            << "kardolia 1.30\n";
    }

    // Help and version succeed with code 0 and write nothing to standard error.
    void helpAndVersion()
    {
        QFETCH(QString, option);
        QFETCH(QString, printed);
        const Run result = run({option});
        QCOMPARE(result.code, 0);
        QVERIFY2(result.out.contains(printed), qPrintable(result.out));
        QCOMPARE(result.err, QString());
    }

    // Each error below is followed in the output by a fixed line pointing to --help, as the
    // comparison in the test function adds.
    void aWrongCommandLineExitsWith2_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");
        QTest::newRow("unknown option")
            << QStringList{"--frobnicate"} << "kardolia: неизвестный параметр «--frobnicate».";
        QTest::newRow("no file after the option")
            << QStringList{"--export-vcard"} << "kardolia: после «--export-vcard» не указан файл.";
        QTest::newRow("two card files")
            << QStringList{"a.kcf", "b.kcf"} << "kardolia: можно указать только один файл визиток.";
        QTest::newRow("export and import")
            << QStringList{"--export-vcard", "a.vcf", "--import-vcard", "b.vcf"}
            << "kardolia: за один запуск можно выполнить только один экспорт или импорт.";
        QTest::newRow("empty vCard name")
            << QStringList{"--import-vcard", ""} << "kardolia: пустое имя файла vCard.";
    }

    // A usage error writes only to standard error and nothing to standard output.
    void aWrongCommandLineExitsWith2()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        const Run result = run(arguments);
        QCOMPARE(result.code, 2);
        QCOMPARE(result.out, QString());
        QCOMPARE(result.err, error + "\nСправка: kardolia --help\n");
    }

    // The summary gives the number of cards written. The file's bytes must equal writeVCards of
    // the two cards in file order.
    void exportWritesEveryCardInFileOrder()
    {
        const Run result = run({"--export-vcard", "out.vcf"});
        QCOMPARE(result.code, 0);
        QCOMPARE(result.err, QString());
        QCOMPARE(result.out, QStringLiteral("Записано визиток: 2.\n"));
        QCOMPARE(readAll("out.vcf"), writeVCards(m_cards));
    }

    // On a terminal the job's line is rewritten in place and ended before the summary; the
    // tests without it above show that nothing else reaches standard error.
    void progressOnATerminal_data()
    {
        // Each progress update begins with a carriage return so a terminal overwrites the same
        // line: 0%, then 100%, then a newline before the summary.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("progress");
        QTest::newRow("export") << QStringList{"--export-vcard", "out.vcf"}
                                << QStringLiteral("\rЭкспорт в vCard: 0%\rЭкспорт в vCard: 100%\n");
        QTest::newRow("import") << QStringList{"--import-vcard", "in.vcf"}
                                << QStringLiteral("\rИмпорт из vCard: 0%\rИмпорт из vCard: 100%\n");
    }

    // in.vcf is written for both rows; the export row simply does not read it. Progress is
    // switched on for this run only.
    void progressOnATerminal()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, progress);
        writeAll("in.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Сидоров;Сидор;;;\r\nEND:VCARD\r\n");
        const Run result = run(arguments, true);
        QCOMPARE(result.code, 0);
        QCOMPARE(result.err, progress);
        // The summary still reaches standard output while progress goes to standard error.
        QVERIFY(!result.out.isEmpty());
    }

    // Only the single card of the named file is exported, not the two in the default file.
    void exportOfANamedCardFile()
    {
        QDir().mkdir("sub");
        writeAll("sub/other.kcf", m_cards[1].bytes().toByteArray());
        const Run result = run({"--export-vcard", "one.vcf", "sub/other.kcf"});
        QCOMPARE(result.code, 0);
        QCOMPARE(readAll("one.vcf"), writeVCards({m_cards[1]}));
    }

    // The second vCard repeats Иванов Иван, who is already in the file. That card is skipped and
    // named in the summary, and only Сидоров is added.
    void importAddsAndPrintsTheSummary()
    {
        writeAll("in.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Сидоров;Сидор;;;\r\nEND:VCARD\r\n"
                           "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Иванов;Иван;;;\r\nEND:VCARD\r\n");
        const Run result = run({"--import-vcard", "in.vcf"});
        QCOMPARE(result.code, 0);
        QCOMPARE(result.err, QString());
        QCOMPARE(result.out, QStringLiteral("Добавлено визиток: 1.\nПропущено: 1.\n"
                                            "  Иванов Иван: такая визитка уже есть\n"));
        const QByteArray after = readAll("kardoli.kcf");
        // These tests count 736 bytes per record. Two existing records plus one added give 3 * 736
        // = 2208 bytes, and the new record starts at offset 2 * 736 = 1472, after the untouched
        // originals.
        QCOMPARE(after.size(), 3 * 736);
        QCOMPARE(
            CardRecord::fromBytes(QByteArrayView(after).sliced(2 * 736)).text(CardField::Surname),
            QStringLiteral("Сидоров"));
    }

    // An import into a card file that is not there yet creates it; one that adds nothing, or
    // one into a folder that is not there, leaves no file behind.
    void importIntoAMissingCardFileCreatesIt_data()
    {
        // "@DIR@" in out and err is replaced with the current folder's path before the comparison.
        QTest::addColumn<QString>("cardFile");
        QTest::addColumn<QByteArray>("vcard");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        const QByteArray sidorov =
            "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Сидоров;Сидор;;;\r\nEND:VCARD\r\n";
        // A created file is reported by its absolute path before the count of added cards.
        QTest::newRow("created") << "new.kcf" << sidorov << 0
                                 << "Создан файл визиток \"@DIR@/new.kcf\".\n"
                                    "Добавлено визиток: 1.\n"
                                 << "";
        // A vCard file with no cards gives code 1 and nothing on standard output, and no card file
        // is created.
        QTest::newRow("nothing to add")
            << "new.kcf" << QByteArray("no cards here\r\n") << 1 << ""
            << "kardolia: Файл \"in.vcf\" не содержит визиток в формате vCard.\n"
               "Ничего не добавлено.\n";
        // The card file cannot be created because its folder is missing. This is code 1 with an
        // absolute path in the message.
        QTest::newRow("folder not there")
            << "nowhere/new.kcf" << sidorov << 1 << ""
            << "kardolia: Не удалось создать файл \"@DIR@/nowhere/new.kcf\": файл или папка не "
               "существует.\n";
    }

    void importIntoAMissingCardFileCreatesIt()
    {
        QFETCH(QString, cardFile);
        QFETCH(QByteArray, vcard);
        QFETCH(int, code);
        QFETCH(QString, out);
        QFETCH(QString, err);
        writeAll("in.vcf", vcard);
        const Run result = run({"--import-vcard", "in.vcf", cardFile});
        QCOMPARE(result.code, code);
        QCOMPARE(result.out, out.replace("@DIR@", QDir::currentPath()));
        QCOMPARE(result.err, err.replace("@DIR@", QDir::currentPath()));
        if (code == 0) {
            const QByteArray created = readAll(cardFile);
            QCOMPARE(created.size(), 736);
            QCOMPARE(CardRecord::fromBytes(created).text(CardField::Surname),
                     QStringLiteral("Сидоров"));
        } else {
            // On failure, nothing exists at the card file's path afterwards.
            QVERIFY(!QFileInfo::exists(cardFile));
        }
    }

    // A record of an unfinished change that does not belong to the file is set aside and said;
    // the import goes on.
    void importTellsOfAWriteRecordSetAside()
    {
        // writejournal::begin returns 0 once it has written its record beside kardoli.kcf. The
        // values given do not describe the file as it is now, so the import sets the record aside
        // under the .rejected name and reports both paths.
        const QByteArray before = readAll("kardoli.kcf");
        QCOMPARE(writejournal::begin("kardoli.kcf", 100, 5 * 736, {}, QByteArray(736, 'x')), 0);
        writeAll("in.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Сидоров;Сидор;;;\r\nEND:VCARD\r\n");
        const Run result = run({"--import-vcard", "in.vcf"});
        QCOMPARE(result.code, 0);
        const QString aside = QDir::current().absoluteFilePath(".kardoli.kcf.journal.rejected");
        QCOMPARE(result.err,
                 QStringLiteral("kardolia: Рядом с файлом %1 найдена запись о незаконченном "
                                "изменении, которая не относится к файлу в его нынешнем виде "
                                "(файл заменён или восстановлен из копии). Файл оставлен как "
                                "есть.\nЗапись перенесена в %2.\n")
                     .arg(QStringLiteral("kardoli.kcf"), aside));
        QCOMPARE(result.out, QStringLiteral("Добавлено визиток: 1.\n"));
        // Only the first before.size() bytes are compared. The original two records must stay as
        // they were, with the added card after them.
        QCOMPARE(readAll("kardoli.kcf").left(before.size()), before);
        QVERIFY(QFileInfo::exists(aside));
    }

    // writeFault is 0 for no fault; otherwise it is the errno that fileio makes the first write
    // fail with. tooLong is 300 letters plus ".vcf", 304 characters, longer than a single file
    // name may be on common Linux file systems.
    void fileFailuresExitWith1_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("writeFault");
        QTest::addColumn<QString>("error");
        const QString tooLong = QString(300, QLatin1Char('a')) + QStringLiteral(".vcf");
        QTest::newRow("export: no card file")
            << QStringList{"--export-vcard", "out.vcf", "missing.kcf"} << 0
            << "kardolia: файл визиток \"@DIR@/missing.kcf\" не найден.\n";
        QTest::newRow("export: folder not there")
            << QStringList{"--export-vcard", "nowhere/out.vcf"} << 0
            << "kardolia: Не удалось записать файл \"nowhere/out.vcf\": Файл или папка не "
               "существует.\n";
        QTest::newRow("export: full disk")
            << QStringList{"--export-vcard", "out.vcf"} << ENOSPC
            << "kardolia: Не удалось записать файл \"out.vcf\": Нет места на диске.\n";
        QTest::newRow("export: name too long") << QStringList{"--export-vcard", tooLong} << 0
                                               << "kardolia: Не удалось записать файл \"" +
                                                      tooLong + "\": Слишком длинное имя файла.\n";
        // Not even the superuser may create a file there.
        QTest::newRow("export: read-only target")
            << QStringList{"--export-vcard", "/sys/kardolia-out.vcf"} << 0
            << "kardolia: Не удалось записать файл \"/sys/kardolia-out.vcf\": Нет прав доступа.\n";
        QTest::newRow("import: no vCard file")
            << QStringList{"--import-vcard", "missing.vcf"} << 0
            << "kardolia: Не удалось прочитать файл \"missing.vcf\": Файл или папка не "
               "существует.\n";
        // "." names a folder, which is refused by its kind.
        QTest::newRow("import: a folder, not a file")
            << QStringList{"--import-vcard", "."} << 0
            << "kardolia: Не удалось прочитать файл \".\": это не обычный файл (папка).\n";
        QTest::newRow("import: name too long") << QStringList{"--import-vcard", tooLong} << 0
                                               << "kardolia: Не удалось прочитать файл \"" +
                                                      tooLong + "\": Слишком длинное имя файла.\n";
        // The card file itself, read as vCard, yields no cards.
        QTest::newRow("import: not vCard")
            << QStringList{"--import-vcard", "kardoli.kcf"} << 0
            << "kardolia: Файл \"kardoli.kcf\" не содержит визиток в формате vCard.\n"
               "Ничего не добавлено.\n";
    }

    void fileFailuresExitWith1()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, writeFault);
        QFETCH(QString, error);
        const QByteArray before = readAll("kardoli.kcf");
        // Faults are cleared before the run so none is left from another test, and cleared again
        // afterwards so the injected fault cannot reach later tests.
        fileio::clearFaults();
        if (writeFault)
            fileio::failNth(fileio::Operation::Write, 1, writeFault);
        const Run result = run(arguments);
        fileio::clearFaults();
        QCOMPARE(result.code, 1);
        QCOMPARE(result.out, QString());
        // "@DIR@" stands for the test's own folder.
        error.replace("@DIR@", QDir::currentPath());
        QCOMPARE(result.err, error);
        // The card file's bytes are unchanged and no out.vcf exists. The listing, hidden entries
        // included, holds only kardoli.kcf, so no temporary or journal file is left behind.
        QCOMPARE(readAll("kardoli.kcf"), before);
        QVERIFY(!QFile::exists("out.vcf"));
        QCOMPARE(QDir().entryList(QDir::Files | QDir::Hidden), QStringList{"kardoli.kcf"});
    }

    // The card file is written whole beside it and renamed over it: a failure leaves it as it was.
    void anImportThatCannotWriteExitsWith1()
    {
        writeAll("in.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Сидоров;Сидор;;;\r\nEND:VCARD\r\n");
        const QByteArray before = readAll("kardoli.kcf");
        fileio::clearFaults();
        // The first write the import makes fails with ENOSPC.
        fileio::failNth(fileio::Operation::Write, 1, ENOSPC);
        const Run result = run({"--import-vcard", "in.vcf"});
        fileio::clearFaults();
        QCOMPARE(result.code, 1);
        QCOMPARE(result.out, QString());
        QCOMPARE(result.err,
                 QStringLiteral("kardolia: Нет места на диске: не удалось записать в файл "
                                "\"%1\". Файл остался прежним.\n"
                                "Ничего не добавлено, файл с визитками не изменён.\n")
                     .arg("kardoli.kcf"));
        QCOMPARE(readAll("kardoli.kcf"), before);
        // Hidden entries are listed too, so a leftover file written beside the card file would
        // show up here.
        QCOMPARE(QDir().entryList(QDir::Files | QDir::Hidden),
                 (QStringList{"in.vcf", "kardoli.kcf"}));
    }

    // Another program renames its card file over ours while the import reads: its file stays.
    void aFileRenamedOverTheCardFileDuringAnImportIsKept()
    {
        // The first card is written to the new file at once; many more keep the import busy
        // while the test steps in.
        {
            QFile in("in.vcf");
            QVERIFY(in.open(QIODevice::WriteOnly));
            for (int i = 0; i < 150000; ++i)
                in.write(QStringLiteral("BEGIN:VCARD\r\nN:Сидоров%1;Сидор\r\nEND:VCARD\r\n")
                             .arg(i)
                             .toUtf8());
        }
        // Five hundred distinct records, so their file cannot be mistaken for ours when compared
        // after the import.
        QByteArray theirs;
        for (qint32 i = 0; i < 500; ++i)
            theirs += card(QStringLiteral("Их%1").arg(i), "", i).bytes().toByteArray();
        writeAll("theirs.kcf", theirs);

        const QString errFile = QDir::current().absoluteFilePath("err.txt");
        // Forked by hand instead of through runGuarded, because the parent must act on the folder
        // while the child still runs.
        const pid_t child = ::fork();
        if (child == 0) {
            const Run result = run({"--import-vcard", "in.vcf"});
            QFile err(errFile);
            if (err.open(QIODevice::WriteOnly))
                err.write(result.err.toUtf8());
            err.close();
            ::_exit(result.code);
        }
        QVERIFY(child > 0);
        // Once the new card file is being written, the import is held still for the rename.
        QElapsedTimer timer;
        timer.start();
        bool renamed = false;
        int status = 0;
        // Polls every 1 ms for up to 60 s, checking whether the child has ended.
        while (::waitpid(child, &status, WNOHANG) == 0 && timer.elapsed() < 60000) {
            // A hidden .kardoli.kcf.* file shows that the import has begun writing beside the card
            // file. The child is stopped so the rename happens while it cannot move on, then
            // resumed. A rename that fails leaves renamed false and is tried again on the next
            // poll.
            if (!renamed &&
                !QDir().entryList({".kardoli.kcf.*"}, QDir::Files | QDir::Hidden).isEmpty()) {
                ::kill(child, SIGSTOP);
                renamed = ::rename("theirs.kcf", "kardoli.kcf") == 0;
                ::kill(child, SIGCONT);
            }
            QTest::qSleep(1);
        }
        // A child still running after 60 s is killed and reaped so no stray process outlives the
        // test.
        if (timer.elapsed() >= 60000) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            QFAIL("the import did not end");
        }
        QVERIFY2(renamed, "the import ended before the rename");
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 1);
        QCOMPARE(QString::fromUtf8(readAll(errFile)),
                 QStringLiteral("kardolia: Файл \"kardoli.kcf\" заменён или удалён другой "
                                "программой. Ничего не записано; файл открыт заново по имени, "
                                "повторите действие.\n"
                                "Ничего не добавлено, файл с визитками не изменён.\n"));
        // The renamed-in file keeps exactly the bytes written to theirs.kcf; the import wrote
        // nothing over it.
        QCOMPARE(readAll("kardoli.kcf"), theirs);
        QFile::remove(errFile);
        // err.txt is removed first, so the listing shows only the input and the card file, with no
        // temporary file left by the interrupted import.
        QCOMPARE(QDir().entryList(QDir::Files | QDir::Hidden),
                 (QStringList{"in.vcf", "kardoli.kcf"}));
    }

    // The vCard file is never written over the card file or into anything but a regular file.
    void exportRefusesTheCardFileAndWhatIsNoRegularFile_data()
    {
        // target is the path named in the message. reason may contain "@DIR@", replaced with the
        // current folder's path.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("reason");
        // The reason shared by the rows whose target is or reaches the card file through a
        // relative name.
        const QString cardFile =
            QStringLiteral("это файл с визитками \"kardoli.kcf\", он не будет заменён");
        QTest::newRow("same path, the arguments swapped")
            << QStringList{"--export-vcard", "kardoli.kcf"} << "kardoli.kcf" << cardFile;
        // When the card file is named explicitly, the message shows it by its absolute path.
        QTest::newRow("same file named twice")
            << QStringList{"--export-vcard", "kardoli.kcf", "kardoli.kcf"} << "kardoli.kcf"
            << "это файл с визитками \"@DIR@/kardoli.kcf\", он не будет заменён";
        QTest::newRow("symbolic link")
            << QStringList{"--export-vcard", "link.vcf"} << "link.vcf" << cardFile;
        QTest::newRow("hard link")
            << QStringList{"--export-vcard", "hard.vcf"} << "hard.vcf" << cardFile;
        // /dev/full is a character device, refused by its kind before anything is written.
        QTest::newRow("device") << QStringList{"--export-vcard", "/dev/full"} << "/dev/full"
                                << "это не обычный файл (символьное устройство)";
        QTest::newRow("FIFO") << QStringList{"--export-vcard", "fifo.vcf"} << "fifo.vcf"
                              << "это не обычный файл (канал (FIFO))";
        QTest::newRow("folder") << QStringList{"--export-vcard", "sub"} << "sub"
                                << "это не обычный файл (папка)";
    }

    // For each row, this builds all the special targets in the fresh folder: a symbolic link and a
    // hard link to the card file, a FIFO, and a folder.
    void exportRefusesTheCardFileAndWhatIsNoRegularFile()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, target);
        QFETCH(QString, reason);
        QVERIFY(QFile::link("kardoli.kcf", "link.vcf"));
        QCOMPARE(::link("kardoli.kcf", "hard.vcf"), 0);
        QCOMPARE(::mkfifo("fifo.vcf", 0600), 0);
        QVERIFY(QDir().mkdir("sub"));
        const QByteArray before = readAll("kardoli.kcf");
        const QString kindBefore = kindOf(target);
        const QStringList filesBefore = QDir().entryList(QDir::AllEntries | QDir::Hidden);

        // Guarded because opening a FIFO for writing blocks while no reader has it open. A run
        // that hangs is killed after 20 s and fails the code check.
        const Run result = runGuarded(arguments, 20);
        QCOMPARE(result.code, 1);
        reason.replace("@DIR@", QDir::currentPath());
        QCOMPARE(
            result.err,
            QStringLiteral("kardolia: Не удалось записать файл \"%1\": %2.\n").arg(target, reason));
        QCOMPARE(readAll("kardoli.kcf"), before);
        // An unchanged kind, inode and size show the target was neither replaced nor written.
        QCOMPARE(kindOf(target), kindBefore);
        // The same listing, hidden entries included, shows no file was created, and that
        // runGuarded removed its own error file.
        QCOMPARE(QDir().entryList(QDir::AllEntries | QDir::Hidden), filesBefore);
    }

    // A device that never ends and a FIFO nobody writes to are refused at once.
    void importRefusesWhatIsNoRegularFile_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("reason");
        // /dev/zero never ends, so reading it through would not finish.
        QTest::newRow("endless device") << "/dev/zero"
                                        << "это не обычный файл (символьное устройство)";
        QTest::newRow("FIFO without a writer") << "fifo.vcf"
                                               << "это не обычный файл (канал (FIFO))";
    }

    void importRefusesWhatIsNoRegularFile()
    {
        QFETCH(QString, input);
        QFETCH(QString, reason);
        // The FIFO is created for every row, but only the FIFO row names it. Nobody opens it for
        // writing, so a read would wait forever.
        QCOMPARE(::mkfifo("fifo.vcf", 0600), 0);
        const QByteArray before = readAll("kardoli.kcf");
        const Run result = runGuarded({"--import-vcard", input}, 20);
        // -1 means the child was killed at the 20-second limit, or could not be started.
        QVERIFY2(result.code != -1, "the import did not end");
        QCOMPARE(result.code, 1);
        QCOMPARE(
            result.err,
            QStringLiteral("kardolia: Не удалось прочитать файл \"%1\": %2.\n").arg(input, reason));
        QCOMPARE(readAll("kardoli.kcf"), before);
    }

private:
    // Owns the per-test folder; destroying it deletes the folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The current folder before init changed it, restored by cleanup.
    QString m_previous;
    // The two cards written into kardoli.kcf by init, kept to build the expected export output.
    QList<CardRecord> m_cards;
};

// No QApplication object is created, so the commands under test run without one.
QTEST_APPLESS_MAIN(TestCommandLine)
#include "test_commandline.moc"
