/*
 * Runs a Radicale process for the lifetime of a RadicaleServer and talks to it over HTTP. start
 * writes an htpasswd file, an optional self-signed certificate and a configuration into the
 * temporary folder. It then launches the server either as the plain command or through a Python
 * launcher that patches it, and polls the port until it accepts connections. request is the single
 * path for HTTP, and the address book, contact and listing helpers are built on it, while
 * storeDirectly and expireSyncTokens work on the storage folder on disk. stop, also run by the
 * destructor, ends the process.
 */
#include "tests/radicaleserver.h"

#include "tests/testfiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSslError>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

using testfiles::fail;

namespace {

// Port 0 lets the system pick a free port; the probe stops listening when it goes out of scope,
// which leaves that port for Radicale to bind.
int freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        fail(QStringLiteral("no free port: %1").arg(probe.errorString()));
    return probe.serverPort();
}

void run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    // A run fails the test both when it takes more than 60 seconds and when it exits with a
    // non-zero code; the message carries its standard error.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        fail(QStringLiteral("%1 failed: %2").arg(program, process.readAllStandardError()));
}

// The Python that runs the installed radicale command, from its first line.
QString radicaleInterpreter()
{
    QFile script(QStandardPaths::findExecutable(QStringLiteral("radicale")));
    if (!script.open(QIODevice::ReadOnly))
        fail(QStringLiteral("no radicale command"));
    const QByteArray first = script.readLine(4096).trimmed();
    if (!first.startsWith("#!"))
        fail(QStringLiteral("the radicale command is not a script"));
    // The interpreter is the shebang's first word, so "#!/usr/bin/python3 -s" gives
    // "/usr/bin/python3" and drops the options.
    return QString::fromLocal8Bit(first.mid(2).trimmed().split(' ').first());
}

} // namespace

QByteArray vcardOf(const QStringList& lines)
{
    QByteArray out;
    for (const QString& line : lines)
        out += line.toUtf8() + "\r\n";
    return out;
}

RadicaleServer::RadicaleServer() : RadicaleServer(Options{}) {}

RadicaleServer::RadicaleServer(Options options)
    : m_options(options), m_network(std::make_unique<QNetworkAccessManager>())
{
    // The address book is created only after start returns, because only then does the server
    // accept requests.
    start();
    createAddressBook(QStringLiteral("/alice/book/"), QStringLiteral("Контакты"));
}

RadicaleServer::~RadicaleServer()
{
    stop();
}

void RadicaleServer::start()
{
    if (!m_dir.isValid())
        fail(QStringLiteral("no temporary folder"));
    const QString users = m_dir.filePath(QStringLiteral("users"));
    // -c creates the users file, -b takes the password from the command line and -m stores an MD5
    // hash, which matches htpasswd_encryption = md5 below.
    run(QStringLiteral("htpasswd"),
        {QStringLiteral("-c"), QStringLiteral("-b"), QStringLiteral("-m"), users, User, Password});
    QString ssl = QStringLiteral("ssl = False\n");
    if (m_options.https) {
        const QString key = m_dir.filePath(QStringLiteral("key.pem"));
        const QString certificate = m_dir.filePath(QStringLiteral("cert.pem"));
        run(QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
             QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
             QStringLiteral("-out"), certificate, QStringLiteral("-days"), QStringLiteral("2"),
             QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")});
        ssl = QStringLiteral("ssl = True\ncertificate = %1\nkey = %2\n").arg(certificate, key);
    }
    // Without a password the server checks no one, and the rights below become "authenticated"
    // instead of "owner_only".
    const QString authentication = m_options.password
                                       ? QStringLiteral("type = htpasswd\nhtpasswd_filename = %1\n"
                                                        "htpasswd_encryption = md5\ndelay = 0\n")
                                             .arg(users)
                                       : QStringLiteral("type = none\n");
    // The port is chosen before the configuration is written, because it goes into the hosts line
    // and later into baseUrl and serverName.
    m_port = freePort();
    const QString config = m_dir.filePath(QStringLiteral("config"));
    testfiles::writeFile(config,
                         QStringLiteral("[server]\nhosts = 127.0.0.1:%1\n%2"
                                        "max_content_length = 100000000\n"
                                        "[auth]\n%3"
                                        "[storage]\nfilesystem_folder = %4\n"
                                        "[rights]\ntype = %5\n"
                                        "[web]\ntype = none\n"
                                        "[logging]\nlevel = warning\n")
                             .arg(m_port)
                             .arg(ssl, authentication, m_dir.filePath(QStringLiteral("storage")),
                                  m_options.password ? QStringLiteral("owner_only")
                                                     : QStringLiteral("authenticated"))
                             .toUtf8());
    // Radicale's standard error goes straight to the test's, so its warnings show in the test's
    // output.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The plain command is used only when neither switch is off; otherwise the launcher script
    // runs under the interpreter of the installed command.
    if (m_options.syncToDisk && m_options.checksNewUids) {
        m_process.start(QStringLiteral("radicale"), {QStringLiteral("--config"), config});
    } else {
        // Radicale takes its storage's sync switch only from trusted code, as its own tests
        // set it: its configuration is loaded, then the switch is turned off. The UID check
        // is the collection's own method, replaced the same way.
        QString launcher = QStringLiteral("import sys\n"
                                          "from radicale import config, storage\n"
                                          "from radicale.__main__ import run\n");
        if (!m_options.syncToDisk)
            launcher += QStringLiteral(
                "load = config.load\n"
                "def unsynced(paths=None):\n"
                "    configuration = load(paths)\n"
                "    configuration.update({'storage': {'_filesystem_fsync': 'False'}},\n"
                "                         'benchmark', privileged=True)\n"
                "    return configuration\n"
                "config.load = unsynced\n");
        if (!m_options.checksNewUids)
            launcher +=
                QStringLiteral("storage.BaseCollection.has_uid = lambda self, uid: False\n");
        // With python -c, sys.argv[0] is "-c"; the launcher renames it to radicale, as the command
        // would be named, and --config and the path follow as the remaining arguments.
        launcher += QStringLiteral("sys.argv[0] = 'radicale'\n"
                                   "sys.exit(run())\n");
        m_process.start(radicaleInterpreter(),
                        {QStringLiteral("-c"), launcher, QStringLiteral("--config"), config});
    }
    if (!m_process.waitForStarted(10000))
        fail(QStringLiteral("radicale does not start: %1").arg(m_process.errorString()));
    // A started process is not yet listening. The port is tried every 50 ms plus up to 500 ms per
    // attempt, for at most 30 seconds, and a process that has exited fails the test at once
    // instead of waiting out the deadline.
    const QDeadlineTimer deadline(30000);
    for (;;) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(m_port));
        if (socket.waitForConnected(500))
            break;
        if (deadline.hasExpired() || m_process.state() != QProcess::Running)
            fail(QStringLiteral("radicale does not answer on port %1").arg(m_port));
        QThread::msleep(50);
    }
}

void RadicaleServer::stop()
{
    // A server that is not running is left alone, so stop may be called by a test before the
    // destructor calls it again.
    if (m_process.state() == QProcess::NotRunning)
        return;
    // terminate asks the process to end; it is killed only if it has not finished after ten
    // seconds.
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

QUrl RadicaleServer::baseUrl() const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2/")
                    .arg(m_options.https ? QStringLiteral("https") : QStringLiteral("http"))
                    .arg(m_port));
}

QUrl RadicaleServer::bookUrl() const
{
    return baseUrl().resolved(QUrl(QStringLiteral("/alice/book/")));
}

QString RadicaleServer::serverName() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

HttpAnswer RadicaleServer::request(const QByteArray& verb, const QUrl& url, const QByteArray& body,
                                   const QList<std::pair<QByteArray, QByteArray>>& headers)
{
    QNetworkRequest request(url);
    // The user's credentials go with every request, even to a server set up without a password. An
    // Authorization entry in headers replaces them, because setRawHeader overwrites a header of
    // the same name.
    request.setRawHeader("Authorization",
                         "Basic " + (User + QLatin1Char(':') + Password).toUtf8().toBase64());
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    QNetworkReply* reply = m_network->sendCustomRequest(request, verb, body);
    // The test's own HTTPS requests accept the test's own certificate.
    QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                     [reply](const QList<QSslError>&) { reply->ignoreSslErrors(); });
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished will not emit finished again, so the loop is entered only
    // for a reply still running.
    if (!reply->isFinished())
        loop.exec();
    // A reply with no HTTP status, as after a network error, gives status 0; the ETag is empty
    // when the server sends none.
    HttpAnswer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                      reply->readAll(), reply->rawHeader("ETag")};
    reply->deleteLater();
    return answer;
}

void RadicaleServer::createAddressBook(const QString& path, const QString& displayName)
{
    const QByteArray body =
        "<?xml version=\"1.0\"?><mkcol xmlns=\"DAV:\" "
        "xmlns:C=\"urn:ietf:params:xml:ns:carddav\"><set><prop><resourcetype><collection/>"
        "<C:addressbook/></resourcetype><displayname>" +
        displayName.toUtf8() + "</displayname></prop></set></mkcol>";
    // An extended MKCOL that sets the resource type to a CardDAV address book and sets its display
    // name; only 201 Created counts as success.
    const HttpAnswer answer = request("MKCOL", baseUrl().resolved(QUrl(path)), body,
                                      {{"Content-Type", "application/xml"}});
    if (answer.status != 201)
        fail(QStringLiteral("MKCOL %1 answered %2").arg(path).arg(answer.status));
}

QByteArray RadicaleServer::putContact(const QString& name, const QByteArray& vcard)
{
    const HttpAnswer answer = request("PUT", bookUrl().resolved(QUrl(name)), vcard,
                                      {{"Content-Type", "text/vcard; charset=utf-8"}});
    // 201 is a new contact and 204 a replaced one; any other answer fails the test and reports the
    // server's body.
    if (answer.status != 201 && answer.status != 204)
        fail(QStringLiteral("PUT %1 answered %2: %3")
                 .arg(name)
                 .arg(answer.status)
                 .arg(QString::fromUtf8(answer.body)));
    return answer.etag;
}

void RadicaleServer::deleteContact(const QString& name)
{
    const HttpAnswer answer = request("DELETE", bookUrl().resolved(QUrl(name)));
    if (answer.status != 200 && answer.status != 204)
        fail(QStringLiteral("DELETE %1 answered %2").arg(name).arg(answer.status));
}

void RadicaleServer::storeDirectly(const QList<std::pair<QString, QByteArray>>& contacts)
{
    // This folder exists only once the book has been created through the server, as the
    // constructor does.
    const QDir book(m_dir.filePath(QStringLiteral("storage/collection-root/alice/book")));
    if (!book.exists())
        fail(QStringLiteral("no address book folder"));
    for (const auto& [name, body] : contacts)
        testfiles::writeFile(book.filePath(name), body);
}

void RadicaleServer::expireSyncTokens()
{
    int removed = 0;
    // Hidden is included so that the walk also enters folders whose names start with a dot.
    QDirIterator folders(m_dir.filePath(QStringLiteral("storage")), QDir::Dirs | QDir::Hidden,
                         QDirIterator::Subdirectories);
    while (folders.hasNext())
        if (const QString folder = folders.next();
            folders.fileName() == QStringLiteral("sync-token"))
            removed += QDir(folder).removeRecursively() ? 1 : 0;
    // When no folder was removed, whether none exists or none could be removed, the test fails.
    if (removed == 0)
        fail(QStringLiteral("the server holds no sync token"));
}

QMap<QString, QByteArray> RadicaleServer::contacts(const QUrl& book)
{
    const QUrl url = book.isEmpty() ? bookUrl() : book;
    // An addressbook-query with no filter answers every contact with its body.
    const QByteArray query = "<?xml version=\"1.0\"?><C:addressbook-query xmlns=\"DAV:\" "
                             "xmlns:C=\"urn:ietf:params:xml:ns:carddav\"><prop><getetag/>"
                             "<C:address-data/></prop></C:addressbook-query>";
    const HttpAnswer answer =
        request("REPORT", url, query, {{"Depth", "1"}, {"Content-Type", "application/xml"}});
    if (answer.status != 207)
        fail(QStringLiteral("REPORT answered %1").arg(answer.status));
    QMap<QString, QByteArray> contacts;
    // Each href is paired with the next address-data after it, matched lazily across line breaks
    // and with any namespace prefix; [^<]* relies on the body being XML-escaped.
    static const QRegularExpression response(
        QStringLiteral("<(?:\\w+:)?href>([^<]*)</(?:\\w+:)?href>.*?<(?:\\w+:)?address-data[^>]*>"
                       "([^<]*)</(?:\\w+:)?address-data>"),
        QRegularExpression::DotMatchesEverythingOption);
    const QString text = QString::fromUtf8(answer.body);
    for (auto it = response.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        QString href = match.captured(1);
        // Only the last path part is kept, and it is percent-decoded below:
        // ".../alice/book/a%20b.vcf" becomes "a b.vcf".
        href = href.mid(href.lastIndexOf(QLatin1Char('/')) + 1);
        QString body = match.captured(2);
        // &amp; is replaced last, so an escaped "&amp;lt;" becomes the text "&lt;" and not "<".
        body.replace(QStringLiteral("&#13;"), QStringLiteral("\r"))
            .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
            .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
            .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        contacts.insert(QUrl::fromPercentEncoding(href.toUtf8()), body.toUtf8());
    }
    return contacts;
}
