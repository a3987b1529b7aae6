// "kardolia --sync" as scripts run it: the real program against a real Radicale, its exit
// codes and summary, the stored account, and a sync killed at random moments hundreds of times
// followed by a clean one that leaves both sides equal, with no duplicate and no loss.

#include "sync/syncaccount.h"
#include "sync/syncstate.h"
#include "tests/synctestutil.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

using namespace synctest;

namespace {

// Result of one run; exitCode stays -1 when the process did not end normally, for example when it
// crashed or was killed.
struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Starts from the test's own environment and points XDG_CONFIG_HOME at the per-test config
// directory, so any stored account the program reads or writes stays inside the temporary
// directory.
QProcessEnvironment environment(const QString& configHome)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QString());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    // No secret store in the tests: the password comes from standard input.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    return env;
}

// Runs the program to completion and gives back its exit code with standard output and standard
// error decoded as UTF-8; a run that lasts longer than ten minutes (600000 ms) fails the test
// through testfiles::fail.
Run kardolia(const QStringList& arguments, const QString& configHome, const QByteArray& input = {})
{
    QProcess process;
    process.setProcessEnvironment(environment(configHome));
    process.start(QStringLiteral(KARDOLIA_PROGRAM), arguments);
    process.write(input);
    // Closing the write channel gives the program end of file after `input`, so with empty input a
    // read from standard input ends at once instead of waiting.
    process.closeWriteChannel();
    if (!process.waitForFinished(600000))
        testfiles::fail(QStringLiteral("kardolia did not end"));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// The program with standard input and standard error on a terminal of its own (a
// pseudo-terminal that does not echo) and standard output in `outFile`: what the terminal
// showed.
QByteArray onTerminal(const QStringList& arguments, const QString& configHome,
                      const QByteArray& input, const QString& outFile, int* exitCode)
{
    // Everything the child needs is made before the fork.
    std::vector<QByteArray> words{QByteArray(KARDOLIA_PROGRAM)};
    for (const QString& argument : arguments)
        words.push_back(argument.toLocal8Bit());
    std::vector<QByteArray> variables;
    for (const QString& variable : environment(configHome).toStringList())
        variables.push_back(variable.toLocal8Bit());
    // These pointers point into the buffers of `words` and `variables`, which are not changed
    // after this and outlive execve, so the pointers stay valid in the child.
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (QByteArray& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    const QByteArray outName = outFile.toLocal8Bit();
    // Raw mode turns off echo and output processing, so the password written to the master is not
    // shown back, and a "\n" from the program reaches `shown` as "\n" rather than "\r\n", which
    // the endsWith check in progressOnlyOnATerminal depends on.
    termios mode{};
    cfmakeraw(&mode);

    int master = -1;
    // forkpty gives the child the terminal's other end as standard input, output and error and as
    // its controlling terminal, and hands the parent the master side.
    const pid_t child = forkpty(&master, nullptr, &mode, nullptr);
    if (child < 0)
        testfiles::fail(QStringLiteral("no pseudo-terminal"));
    // In the child only standard output is moved to `outFile`, so the terminal carries standard
    // input and standard error alone; exit code 126 means the file could not be opened and 127
    // means execve failed, and _exit leaves without running the parent's exit handlers.
    if (child == 0) {
        const int out = ::open(outName.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || ::dup2(out, STDOUT_FILENO) < 0)
            ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    // The whole input is written before anything is read; it waits in the terminal until the
    // program reads it, and a short write fails the test.
    if (::write(master, input.constData(), std::size_t(input.size())) != input.size())
        testfiles::fail(QStringLiteral("the terminal takes no input"));
    QByteArray shown;
    QDeadlineTimer deadline(600000);
    // Reads everything the terminal shows until the child is gone; the 200 ms poll timeout lets
    // the deadline be checked even while the program prints nothing.
    for (;;) {
        pollfd ready{master, POLLIN, 0};
        if (::poll(&ready, 1, 200) < 0 && errno != EINTR)
            break;
        char buffer[4096];
        // POLLHUP is included so that the read after the child closes its end returns an error and
        // ends the loop; with no event `got` is 0 and the loop polls again.
        const ssize_t got =
            (ready.revents & (POLLIN | POLLHUP)) != 0 ? ::read(master, buffer, sizeof buffer) : 0;
        if (got > 0)
            shown.append(buffer, got);
        else if (got < 0 && errno != EINTR && errno != EAGAIN)
            break; // EIO: the child and its terminal are gone
        // After ten minutes the child is killed; the waitpid below then reaps it and the exit code
        // comes out as -1.
        if (deadline.hasExpired()) {
            ::kill(child, SIGKILL);
            break;
        }
    }
    // waitpid reaps the child after the loop; a child ended by a signal reports -1, like Run.
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(master);
    *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return shown;
}

// The password followed by a newline, since the program reads it as one line from standard input.
QByteArray passwordLine()
{
    return RadicaleServer::Password.toUtf8() + '\n';
}

// Surnames of all contacts on the server, sorted: each body's text between "\nN:" and the next
// ';'. Example: for "N:Петров;Пётр;;;" `at` points at the newline, the name starts at at + 3, and
// its length is the position of ';' minus at minus 3, giving "Петров".
QStringList namesOn(RadicaleServer& server)
{
    QStringList names;
    for (const QByteArray& body : server.contacts()) {
        const qsizetype at = body.indexOf("\nN:");
        names.append(QString::fromUtf8(body.mid(at + 3, body.indexOf(';', at) - at - 3)));
    }
    names.sort();
    return names;
}

} // namespace

class TestSyncCommand : public QObject
{
    Q_OBJECT

private:
    // One temporary directory shared by every test function; init empties the files in it before
    // each one.
    QTemporaryDir m_dir;
    QString cardFile() const { return m_dir.filePath(QStringLiteral("cards.kcf")); }
    QString configHome() const { return m_dir.filePath(QStringLiteral("config")); }

    // Arguments for a sync with an explicit address book, user and password on standard input; the
    // address sits at index 1 and the card file comes last, which syncWithAddressAndPassword
    // relies on.
    QStringList syncArguments(RadicaleServer& server) const
    {
        return {QStringLiteral("--sync"),           server.bookUrl().toString(),
                QStringLiteral("--user"),           RadicaleServer::User,
                QStringLiteral("--password-stdin"), cardFile()};
    }

private slots:
    // Runs before each test: removes the card file, its sync state file, its conflicts file and
    // the config directory, so no test sees another's sync history or stored account.
    void init()
    {
        for (const QString& name : {cardFile(), syncstate::fileNameFor(cardFile()),
                                    syncengine::conflictsFileName(cardFile())})
            QFile::remove(name);
        QDir(configHome()).removeRecursively();
    }

    // One card here and one contact there, so a correct first sync sends one and receives one.
    void syncWithAddressAndPassword()
    {
        RadicaleServer server;
        writeCards(cardFile(), {card(QStringLiteral("Иванов"), QStringLiteral("Иван"))});
        server.putContact(QStringLiteral("p.vcf"),
                          vcardOf({QStringLiteral("BEGIN:VCARD"), QStringLiteral("VERSION:3.0"),
                                   QStringLiteral("UID:p"), QStringLiteral("N:Петров;Пётр;;;"),
                                   QStringLiteral("FN:Пётр Петров"), QStringLiteral("END:VCARD")}));
        // A server's address: discovery finds its only address book.
        QStringList arguments = syncArguments(server);
        // Replaces the address book's address with the server's base address.
        arguments[1] = server.baseUrl().toString();
        const Run run = kardolia(arguments, configHome(), passwordLine());
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains(QStringLiteral("отправлено 1, получено 1, удалено здесь 0, "
                                                 "удалено на сервере 0, конфликтов 0")),
                 qPrintable(run.out + run.err));
        // Both sides end up with the same sorted surnames.
        QCOMPARE(surnames(cardFile()), namesOn(server));
    }

    // An empty argument list stands for syncArguments, and "BOOK" and "FILE" are replaced in
    // failures by the real address and card file; in these rows exit code 2 goes with a wrong
    // command line and 1 with a sync that fails.
    void failures_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        // The default arguments with a wrong password on standard input.
        QTest::newRow("wrong password")
            << QStringList() << QByteArray("wrong\n") << 1 << QStringLiteral("(401)");
        // No --user and no password input, so the server answers 401.
        QTest::newRow("no password: the server asks for one")
            << QStringList{QStringLiteral("--sync"), QStringLiteral("BOOK"), QStringLiteral("FILE")}
            << QByteArray() << 1 << QStringLiteral("(401)");
        QTest::newRow("--user without an address")
            << QStringList{QStringLiteral("--sync"), QStringLiteral("--user"),
                           QStringLiteral("alice")}
            << QByteArray() << 2 << QStringLiteral("«--user» указывается вместе с адресом");
        QTest::newRow("--user without --sync")
            << QStringList{QStringLiteral("--user"), QStringLiteral("alice")} << QByteArray() << 2
            << QStringLiteral("вместе с «--sync»");
        QTest::newRow("with an export")
            << QStringList{QStringLiteral("--sync"), QStringLiteral("--export-vcard"),
                           QStringLiteral("x.vcf")}
            << QByteArray() << 2 << QStringLiteral("отдельно от экспорта");
        // init removed the config directory, so a sync without an address finds no account.
        QTest::newRow("no stored account")
            << QStringList{QStringLiteral("--sync"), QStringLiteral("FILE")} << QByteArray() << 1
            << QStringLiteral("учётная запись синхронизации не настроена");
    }
    void failures()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, input);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        RadicaleServer server;
        writeCards(cardFile(), {card(QStringLiteral("Иванов"), QStringLiteral("Иван"))});
        // Whatever fails, the card file must be left byte for byte as it was.
        const QByteArray before = testfiles::readFile(cardFile());
        if (arguments.isEmpty())
            arguments = syncArguments(server);
        arguments.replaceInStrings(QStringLiteral("BOOK"), server.bookUrl().toString());
        arguments.replaceInStrings(QStringLiteral("FILE"), cardFile());
        const Run run = kardolia(arguments, configHome(), input);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        // A 401 message must also name the server, as reported by serverName().
        if (exitCode == 1 && message.contains(QStringLiteral("401")))
            QVERIFY(run.err.contains(server.serverName()));
        QCOMPARE(testfiles::readFile(cardFile()), before);
    }

    void serverWithoutPassword()
    {
        RadicaleServer server(RadicaleServer::Options{false, false});
        writeCards(cardFile(), {card(QStringLiteral("Иванов"), QStringLiteral("Иван"))});
        // No --user and no password input, yet the run must succeed, so this server answers
        // without credentials.
        const Run run = kardolia(
            {QStringLiteral("--sync"), server.bookUrl().toString(), cardFile()}, configHome());
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(namesOn(server), QStringList{QStringLiteral("Иванов")});
    }

    // The stored account: its own section, the other sections as they were, no password.
    void storedAccount()
    {
        RadicaleServer server;
        // The settings file under XDG_CONFIG_HOME, where the later sync without an address looks
        // for the account.
        const QString settings = QDir(configHome()).filePath(QStringLiteral("kardoli.ini"));
        QVERIFY(QDir().mkpath(configHome()));
        // Existing content with CRLF line ends and a comment; saving must keep it unchanged at the
        // start of the file.
        const QByteArray other = "[Form1]\r\nTop=10\r\n; a comment\r\n";
        testfiles::writeFile(settings, other);
        SyncAccount account;
        account.server = server.baseUrl();
        account.user = RadicaleServer::User;
        account.addressBook = server.bookUrl();
        QString message;
        QVERIFY(syncaccount::save(settings, account, &message));
        const QByteArray saved = testfiles::readFile(settings);
        QVERIFY(saved.startsWith(other));
        // The password must never be written to the settings file.
        QVERIFY(!saved.contains(RadicaleServer::Password.toUtf8()));
        const std::optional<SyncAccount> loaded = syncaccount::load(settings);
        QVERIFY(loaded);
        QCOMPARE(loaded->addressBook, server.bookUrl());
        QCOMPARE(loaded->user, RadicaleServer::User);

        writeCards(cardFile(), {card(QStringLiteral("Иванов"), QStringLiteral("Иван"))});
        // No address and no user: both come from the stored account, only the password from
        // standard input.
        const Run run =
            kardolia({QStringLiteral("--sync"), QStringLiteral("--password-stdin"), cardFile()},
                     configHome(), passwordLine());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(namesOn(server), QStringList{QStringLiteral("Иванов")});
        // Without a secret store and without standard input the password is missing.
        const Run noPassword = kardolia({QStringLiteral("--sync"), cardFile()}, configHome());
        QCOMPARE(noPassword.exitCode, 1);
        QVERIFY(noPassword.err.contains(QStringLiteral("не найден в хранилище паролей")));
        // Neither run may rewrite the settings file.
        QCOMPARE(testfiles::readFile(settings), saved);
    }

    // The progress is one line on standard error when that is a terminal, and nothing at all
    // when it is a pipe; the summary goes to standard output either way.
    void progressOnlyOnATerminal()
    {
        RadicaleServer server;
        QList<CardRecord> cards;
        for (int i = 0; i < 20; ++i)
            cards.append(card(QStringLiteral("Терминалов%1").arg(i), QStringLiteral("Т")));
        writeCards(cardFile(), cards);
        const QString out = m_dir.filePath(QStringLiteral("out.txt"));
        int exitCode = -1;
        // Only the terminal's output is captured here, which is standard error; standard output
        // goes to `out`.
        const QString shown = QString::fromUtf8(
            onTerminal(syncArguments(server), configHome(), passwordLine(), out, &exitCode));
        QVERIFY2(exitCode == 0, qPrintable(shown));
        // The progress line starts with "\r" and is redrawn in place, the last redraw at 100%
        // followed by a newline.
        QVERIFY2(shown.startsWith(QStringLiteral("\rСинхронизация: ")), qPrintable(shown));
        QVERIFY2(shown.endsWith(QStringLiteral("\rСинхронизация: 100%\n")), qPrintable(shown));
        QVERIFY(!shown.contains(RadicaleServer::Password)); // the terminal did not echo it
        QVERIFY(QString::fromUtf8(testfiles::readFile(out))
                    .contains(QStringLiteral("отправлено 20, получено 0")));
        QCOMPARE(namesOn(server).size(), 20);

        // One card more than the server holds, so the piped run has exactly one to send.
        writeCards(cardFile(),
                   cards + QList<CardRecord>{card(QStringLiteral("Трубин"), QStringLiteral("Т"))});
        const Run piped = kardolia(syncArguments(server), configHome(), passwordLine());
        QCOMPARE(piped.exitCode, 0);
        // With standard error on a pipe the program writes nothing there at all.
        QCOMPARE(piped.err, QString());
        QVERIFY(piped.out.contains(QStringLiteral("отправлено 1, получено 0")));
    }

    // Rule 9: killed at any moment, completed by the next sync with no duplicate and no loss.
    void killedAtRandomMoments()
    {
        // KARDOLIA_SYNC_KILLS sets the number of killed syncs; a missing, non-numeric or
        // non-positive value gives 40.
        const int kills = qEnvironmentVariableIntValue("KARDOLIA_SYNC_KILLS") > 0
                              ? qEnvironmentVariableIntValue("KARDOLIA_SYNC_KILLS")
                              : 40;
        RadicaleServer server;
        QList<CardRecord> cards;
        QSet<QString> expected;
        // Forty local cards with distinct surnames, each a name that must survive to the end.
        for (int i = 0; i < 40; ++i) {
            cards.append(
                card(QStringLiteral("Здешний%1").arg(i), QStringLiteral("З"), QString::number(i)));
            expected.insert(QStringLiteral("Здешний%1").arg(i));
        }
        writeCards(cardFile(), cards);
        // Puts one contact with UID t<i> and surname Тамошний<i>, including a PHOTO property, on
        // the server, and records the surname as one that must survive.
        auto serverContact = [&](int i) {
            const QString surname = QStringLiteral("Тамошний%1").arg(i);
            server.putContact(
                QStringLiteral("t%1.vcf").arg(i),
                vcardOf({QStringLiteral("BEGIN:VCARD"), QStringLiteral("VERSION:3.0"),
                         QStringLiteral("UID:t%1").arg(i), QStringLiteral("N:%1;Т;;;").arg(surname),
                         QStringLiteral("FN:Т %1").arg(surname),
                         QStringLiteral("PHOTO;ENCODING=b;TYPE=PNG:iVBORw0KGgo="),
                         QStringLiteral("END:VCARD")}));
            expected.insert(surname);
        };
        for (int i = 0; i < 40; ++i)
            serverContact(i);

        // How long one sync takes here: the kills fall anywhere inside it.
        QElapsedTimer timer;
        timer.start();
        // The first, uninterrupted sync is timed, and its duration, at least 50 ms, bounds each
        // sleep before a kill: for a 1200 ms sync the kill comes from 0 to 1199 ms after start.
        kardolia(syncArguments(server), configHome(), passwordLine());
        const int span = int(qMax<qint64>(timer.elapsed(), 50));

        // A fixed seed makes the kill moments and the edited cards the same on every run of the
        // test.
        QRandomGenerator random(20261216);
        for (int k = 0; k < kills; ++k) {
            // Work on both sides before each try: an added card here, a new contact there,
            // an edit here.
            QList<CardRecord> now = readCards(cardFile());
            now.append(card(QStringLiteral("Новый%1").arg(k), QStringLiteral("Н")));
            expected.insert(QStringLiteral("Новый%1").arg(k));
            if (!now.isEmpty())
                now[random.bounded(int(now.size()))].setText(CardField::Comments,
                                                             QStringLiteral("правка %1").arg(k));
            writeCards(cardFile(), now);
            // Server contacts from t100 upward never clash with t0 to t39.
            serverContact(100 + k);

            QProcess process;
            process.setProcessEnvironment(environment(configHome()));
            process.start(QStringLiteral(KARDOLIA_PROGRAM), syncArguments(server));
            process.write(passwordLine());
            process.closeWriteChannel();
            // The sleep is counted from the moment the process has started.
            QVERIFY(process.waitForStarted());
            QThread::msleep(random.bounded(span));
            // The process gets no chance to finish its work or save its state; waitForFinished
            // reaps it before the next round.
            process.kill();
            process.waitForFinished();
        }
        // One uninterrupted sync after all the kills must finish everything they left half done.
        const Run clean = kardolia(syncArguments(server), configHome(), passwordLine());
        QVERIFY2(clean.exitCode == 0, qPrintable(clean.err));

        const QStringList here = surnames(cardFile());
        const QStringList there = namesOn(server);
        // Same surnames on both sides, each at most once, and exactly the set of every card and
        // contact ever added.
        QCOMPARE(here, there);
        QCOMPARE(QSet<QString>(here.cbegin(), here.cend()).size(), here.size()); // no duplicate
        QCOMPARE(QSet<QString>(here.cbegin(), here.cend()), expected);           // no loss
        // And nothing more to do.
        const Run after = kardolia(syncArguments(server), configHome(), passwordLine());
        QVERIFY2(after.out.contains(QStringLiteral("отправлено 0, получено 0")),
                 qPrintable(after.out));
    }
};

// A test main with a QCoreApplication, as nothing here needs a GUI.
QTEST_GUILESS_MAIN(TestSyncCommand)
#include "test_synccommand.moc"
