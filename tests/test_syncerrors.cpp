// Every way a sync can fail leaves the card file and the sync state as they were and says in
// Russian what happened, naming the server: a wrong password, no address book, a server that
// stopped, 500, 507, a certificate that does not verify, a malformed answer, a password that
// would cross the network unencrypted.

#include "sync/syncstate.h"
#include "tests/synctestutil.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace synctest;

namespace {

// Where no real server can be made to answer so (a full disk, a crash, a broken answer), a
// stand-in on 127.0.0.1 answers each request by its verb.
class CannedServer : public QObject
{
public:
    struct Answer
    {
        int status;
        QByteArray body;
    };
    // This must be set before the first request arrives, because serve calls it once for each
    // complete request. Its argument is the bytes before the first space of the request line, for
    // example "REPORT" or "PUT".
    std::function<Answer(const QByteArray& verb)> answer;

    // Port 0 lets the system pick a free port on loopback, and the test fails if none is given.
    // Each accepted socket gets its own readyRead handler, with the socket as context, so the
    // handler lives only as long as that socket.
    CannedServer()
    {
        if (!m_server.listen(QHostAddress::LocalHost, 0))
            testfiles::fail(QStringLiteral("no port for the stand-in"));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
        });
    }
    QUrl bookUrl() const
    {
        // The URL takes the port the listener actually got, which is known only after the listen
        // in the constructor succeeded.
        return QUrl(QStringLiteral("http://127.0.0.1:%1/alice/book/").arg(m_server.serverPort()));
    }

private:
    // A request may arrive over several reads, so bytes gather per socket until the headers and
    // the declared body are all in. For example, if the headers end at offset 100 with
    // Content-Length 20, the answer waits for 100 + 4 + 20 = 124 bytes.
    void serve(QTcpSocket* socket)
    {
        QByteArray& request = m_requests[socket];
        request += socket->readAll();
        const qsizetype headerEnd = request.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        qsizetype length = 0;
        // Lines are split on '\n' only, so each keeps its '\r', which trimmed() removes. mid(15)
        // skips the 15 characters of "content-length:". A request with no such header counts as
        // having no body.
        for (const QByteArray& line : request.left(headerEnd).split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        if (request.size() < headerEnd + 4 + length)
            return;
        const Answer reply = answer(request.left(request.indexOf(' ')));
        // The buffer is cleared before answering, so a further request on the same kept-alive
        // connection starts from empty.
        request.clear();
        // The reason phrase is always "Canned", so the client under test has only the numeric
        // status to go by.
        socket->write("HTTP/1.1 " + QByteArray::number(reply.status) +
                      " Canned\r\nContent-Type: application/xml; charset=utf-8\r\n"
                      "Content-Length: " +
                      QByteArray::number(reply.body.size()) + "\r\n\r\n" + reply.body);
    }

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_requests;
};

// This multistatus carries a sync token and no responses: the server seems empty, the local card
// from init has to be sent, and the next request is a write.
const QByteArray EmptyListing = "<?xml version=\"1.0\"?><multistatus xmlns=\"DAV:\">"
                                "<sync-token>t1</sync-token></multistatus>";

} // namespace

class TestSyncErrors : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString cardFile() const { return m_dir.filePath(QStringLiteral("cards.kcf")); }

    // The sync fails with a server error naming `server` and saying `reason`; nothing here
    // changed.
    void expectFailure(const QUrl& book, const QString& server, const QString& reason,
                       const QString& password = RadicaleServer::Password)
    {
        // This snapshot lets the check after the sync prove that the card file is byte for byte as
        // it was.
        const QByteArray before = testfiles::readFile(cardFile());
        const QString state = syncstate::fileNameFor(cardFile());
        try {
            syncFile(cardFile(), book, nullptr, password);
            // Reaching this line means syncFile returned normally, which this helper counts as a
            // failure.
            testfiles::fail(QStringLiteral("the sync did not fail"));
        } catch (const SyncError& error) {
            if (error.kind() != SyncError::Kind::Server ||
                !error.message().contains(QStringLiteral("«%1»").arg(server)) ||
                !error.message().contains(reason))
                testfiles::fail(QStringLiteral("unexpected message: ") + error.message());
        }
        if (testfiles::readFile(cardFile()) != before)
            testfiles::fail(QStringLiteral("the card file changed"));
        // init removed the state file, so a file here can only have been written by this failed
        // sync.
        if (QFile::exists(state))
            testfiles::fail(QStringLiteral("a sync state was written"));
    }

private slots:
    // This runs before each test: one card and no sync state, so every test is a first sync.
    void init()
    {
        writeCards(cardFile(),
                   {card(QStringLiteral("Иванов"), QStringLiteral("Иван"), QStringLiteral("111"))});
        QFile::remove(syncstate::fileNameFor(cardFile()));
    }

    void wrongPassword()
    {
        RadicaleServer server;
        expectFailure(server.bookUrl(), server.serverName(),
                      QStringLiteral("неверное имя пользователя или пароль (401)"),
                      QStringLiteral("wrong"));
    }

    void noAddressBook()
    {
        RadicaleServer server;
        // The path /alice/nothing/ does not exist on the server, which is expected to answer 404.
        expectFailure(server.baseUrl().resolved(QUrl(QStringLiteral("/alice/nothing/"))),
                      server.serverName(), QStringLiteral("адресная книга не найдена (404)"));
    }

    void serverStopped()
    {
        RadicaleServer server;
        // The server is stopped before the sync, so the connection itself fails and no status is
        // ever received.
        server.stop();
        expectFailure(server.bookUrl(), server.serverName(),
                      QStringLiteral("не удалось связаться с сервером"));
    }

    void certificateThatDoesNotVerify()
    {
        RadicaleServer server(RadicaleServer::Options{true});
        expectFailure(server.bookUrl(), server.serverName(), QStringLiteral("не прошёл проверку"));
        // An empty server shows the failure came before any card was sent.
        QVERIFY(server.contacts().isEmpty()); // nothing reached it
    }

    // listingStatus and listing answer the REPORT, and putStatus answers every other verb. In the
    // first row the REPORT already fails, so its 201 is never used.
    void cannedFailures_data()
    {
        QTest::addColumn<int>("listingStatus");
        QTest::addColumn<QByteArray>("listing");
        QTest::addColumn<int>("putStatus");
        QTest::addColumn<QString>("reason");
        QTest::newRow("500 on the listing")
            << 500 << QByteArray() << 201 << QStringLiteral("внутренняя ошибка сервера (500)");
        QTest::newRow("507 on a write")
            << 207 << EmptyListing << 507 << QStringLiteral("на сервере нет места (507)");
        QTest::newRow("500 on a write")
            << 207 << EmptyListing << 500 << QStringLiteral("внутренняя ошибка сервера (500)");
        // The XML breaks off inside propstat, with elements left unclosed.
        QTest::newRow("malformed multistatus")
            << 207
            << QByteArray("<?xml version=\"1.0\"?><multistatus xmlns=\"DAV:\"><response>"
                          "<href>/alice/book/a.vcf</href><propstat>")
            << 201 << QStringLiteral("неверный multistatus");
        // A login page sent with status 207 has to be rejected as not a multistatus.
        QTest::newRow("not a multistatus") << 207 << QByteArray("<html><body>Login</body></html>")
                                           << 201 << QStringLiteral("неверный multistatus");
    }
    void cannedFailures()
    {
        QFETCH(int, listingStatus);
        QFETCH(QByteArray, listing);
        QFETCH(int, putStatus);
        QFETCH(QString, reason);
        CannedServer server;
        // The lambda captures the fetched locals by reference. They live until this function ends,
        // which is after every request has been answered.
        server.answer = [&](const QByteArray& verb) -> CannedServer::Answer {
            if (verb == "REPORT")
                return {listingStatus, listing};
            return {putStatus, {}};
        };
        expectFailure(server.bookUrl(), DavClient::serverName(server.bookUrl()), reason);
    }

    // A password goes unencrypted only to this machine, or after the user agreed.
    void plainPasswordToAnotherHost()
    {
        // This client only answers the exposure checks, and expectFailure syncs without it. Its
        // requestCount of 0 shows that the checks themselves sent nothing.
        DavClient client(RadicaleServer::User, RadicaleServer::Password);
        const QUrl remote(QStringLiteral("http://192.0.2.7/dav/book/"));
        QVERIFY(client.wouldExposePassword(remote));
        QVERIFY(!client.wouldExposePassword(QUrl(QStringLiteral("http://127.0.0.1:5232/"))));
        QVERIFY(!client.wouldExposePassword(QUrl(QStringLiteral("https://192.0.2.7/"))));
        // With an empty user and password there is nothing to expose, so plain http is allowed
        // even to a remote host.
        QVERIFY(!DavClient(QString(), QString()).wouldExposePassword(remote));
        // The expected name is the bare host, with no scheme, port or path.
        expectFailure(remote, QStringLiteral("192.0.2.7"),
                      QStringLiteral("пароль не отправляется без шифрования"));
        QCOMPARE(client.requestCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestSyncErrors)
#include "test_syncerrors.moc"
