// The sync password in a real secret service: gnome-keyring-daemon on a session bus of the
// test's own (the test runs itself again under dbus-run-session), its keyring in a temporary
// folder and unlocked with a password of the test. QtKeychain reaches it through libsecret.
// Where the service cannot run here, the test is skipped and says why.

#include "sync/syncaccount.h"
#include "tests/synctestutil.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <vector>

using namespace synctest;

namespace {

// Set in the run under dbus-run-session: the session bus is the test's own.
constexpr char OwnBus[] = "KARDOLIA_TEST_OWN_SESSION_BUS";

const QString SecretService = QStringLiteral("org.freedesktop.secrets");

// Files under `folder` holding `secret` as it was typed (UTF-8).
QStringList filesHolding(const QString& folder, const QByteArray& secret)
{
    QStringList found;
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        if (testfiles::readFile(file).contains(secret))
            found.append(file);
    }
    return found;
}

} // namespace

class TestSyncSecretStore : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QProcess m_keyring;
    QString cardFile() const { return m_dir.filePath(QStringLiteral("cards.kcf")); }
    QString configHome() const { return m_dir.filePath(QStringLiteral("config")); }

private slots:
    void initTestCase()
    {
        if (!qEnvironmentVariableIsSet(OwnBus))
            QSKIP("dbus-run-session is not installed: no session bus of the test's own");
        if (QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty())
            QSKIP("gnome-keyring-daemon is not installed: no secret service to test with");
        QVERIFY(m_dir.isValid());
        // The keyring lives in the test's folder, never in the user's.
        const QString home = m_dir.filePath(QStringLiteral("home"));
        const QString runtime = m_dir.filePath(QStringLiteral("run"));
        QVERIFY(QDir().mkpath(home) && QDir().mkpath(runtime));
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("HOME", home.toLocal8Bit());
        qputenv("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("data")).toLocal8Bit());
        qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", configHome().toLocal8Bit());
        m_keyring.setProcessChannelMode(QProcess::SeparateChannels);
        m_keyring.start(QStringLiteral("gnome-keyring-daemon"),
                        {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                         QStringLiteral("--components=secrets")});
        if (!m_keyring.waitForStarted(10000))
            QSKIP(qPrintable(QStringLiteral("gnome-keyring-daemon does not start here: ") +
                             m_keyring.errorString()));
        m_keyring.write("the keyring's own password");
        m_keyring.waitForBytesWritten(10000);
        m_keyring.closeWriteChannel();
        const QDeadlineTimer deadline(15000);
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        QVERIFY(bus);
        while (!bus->isServiceRegistered(SecretService)) {
            if (deadline.hasExpired() || m_keyring.state() != QProcess::Running)
                QSKIP(qPrintable(
                    QStringLiteral("the secret service does not run here (%1): %2")
                        .arg(m_keyring.state() == QProcess::Running
                                 ? QStringLiteral("not on the bus")
                                 : QStringLiteral("ended with %1").arg(m_keyring.exitCode()))
                        .arg(QString::fromLocal8Bit(m_keyring.readAllStandardError()))));
            QTest::qWait(50); // the event loop hands the daemon its standard input
        }
    }

    void cleanupTestCase()
    {
        if (m_keyring.state() == QProcess::NotRunning)
            return;
        m_keyring.terminate();
        if (!m_keyring.waitForFinished(10000))
            m_keyring.kill();
        m_keyring.waitForFinished(10000);
    }

    // Kept per account, replaced by a new one, and in no file in the clear.
    void passwordKeptInTheStore()
    {
        SyncAccount account;
        account.server = QUrl(QStringLiteral("https://dav.example.org/"));
        account.user = QStringLiteral("alice");
        SyncAccount other = account;
        other.user = QStringLiteral("bob");
        const QString first = QStringLiteral("первый пароль");
        const QString second = QStringLiteral("второй пароль");

        QCOMPARE(syncaccount::readPassword(account), std::nullopt);
        QVERIFY(syncaccount::storePassword(account, first));
        QCOMPARE(syncaccount::readPassword(account), first);
        QCOMPARE(syncaccount::readPassword(other), std::nullopt);
        QVERIFY(syncaccount::storePassword(account, second));
        QCOMPARE(syncaccount::readPassword(account), second);
        QCOMPARE(filesHolding(m_dir.path(), first.toUtf8()), QStringList());
        QCOMPARE(filesHolding(m_dir.path(), second.toUtf8()), QStringList());
    }

    // "kardolia --sync CARDFILE" with the stored account takes the password from the store.
    void commandLineTakesTheStoredPassword()
    {
        RadicaleServer server;
        SyncAccount account;
        account.server = server.baseUrl();
        account.user = RadicaleServer::User;
        account.addressBook = server.bookUrl();
        QVERIFY(QDir().mkpath(configHome()));
        const QString settings = QDir(configHome()).filePath(QStringLiteral("kardoli.ini"));
        QString message;
        QVERIFY2(syncaccount::save(settings, account, &message), qPrintable(message));
        QVERIFY(syncaccount::storePassword(account, RadicaleServer::Password));
        writeCards(cardFile(), {card(QStringLiteral("Хранилищев"), QStringLiteral("Х"))});

        QProcess kardolia;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        kardolia.setProcessEnvironment(env);
        kardolia.start(QStringLiteral(KARDOLIA_PROGRAM), {QStringLiteral("--sync"), cardFile()});
        kardolia.closeWriteChannel(); // no password on standard input
        QVERIFY(kardolia.waitForFinished(120000));
        const QString err = QString::fromUtf8(kardolia.readAllStandardError());
        QVERIFY2(kardolia.exitStatus() == QProcess::NormalExit && kardolia.exitCode() == 0,
                 qPrintable(err));
        QVERIFY(QString::fromUtf8(kardolia.readAllStandardOutput())
                    .contains(QStringLiteral("отправлено 1, получено 0")));
        QCOMPARE(server.contacts().size(), 1);
        QCOMPARE(filesHolding(m_dir.path(), RadicaleServer::Password.toUtf8()), QStringList());
    }
};

int main(int argc, char** argv)
{
    // Once more under dbus-run-session, so that the secret service is on a bus of the test's
    // own and ends with it.
    if (!qEnvironmentVariableIsSet(OwnBus)) {
        const QString runner = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
        if (!runner.isEmpty()) {
            const QByteArray path = runner.toLocal8Bit();
            std::vector<char*> arguments{const_cast<char*>(path.constData()),
                                         const_cast<char*>("--")};
            for (int i = 0; i < argc; ++i)
                arguments.push_back(argv[i]);
            arguments.push_back(nullptr);
            ::setenv(OwnBus, "1", 1);
            ::execv(path.constData(), arguments.data());
            ::unsetenv(OwnBus); // it did not start: the test says so and skips
        }
    }
    QCoreApplication app(argc, argv);
    TestSyncSecretStore test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_syncsecretstore.moc"
