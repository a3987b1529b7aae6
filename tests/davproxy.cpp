/*
 * A local HTTP proxy between the tests and a DAV server. Each client connection is forwarded on a
 * fresh connection to the server, unless refuseSyncCollection has set a status; then a REPORT
 * whose body mentions sync-collection gets that status and body instead, and m_refused counts how
 * often. through() points a URL at the proxy.
 */
#include "tests/davproxy.h"

#include "tests/testfiles.h"

#include <QPointer>
#include <QTcpSocket>

#include <memory>
#include <utility>

// A DAV error body naming the valid-sync-token precondition, ready to pass to
// refuseSyncCollection.
const QByteArray DavProxy::ValidSyncTokenError =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<D:error xmlns:D=\"DAV:\"><D:valid-sync-token/></D:error>";

DavProxy::DavProxy(const QUrl& server) : m_server(server)
{
    // Port 0 lets the system choose a free port, which through() later reads back.
    if (!m_listener.listen(QHostAddress::LocalHost, 0))
        testfiles::fail(QStringLiteral("no port for the proxy"));
    connect(&m_listener, &QTcpServer::newConnection, this, [this] {
        // The loop drains every pending connection, since one signal may stand for several.
        while (QTcpSocket* client = m_listener.nextPendingConnection())
            serve(client);
    });
}

QUrl DavProxy::through(const QUrl& url) const
{
    // Only the port changes, so the URL must already name the local host to reach the proxy.
    QUrl proxied = url;
    proxied.setPort(m_listener.serverPort());
    return proxied;
}

void DavProxy::refuseSyncCollection(int status, const QByteArray& body)
{
    // A nonzero status arms the refusal for every later matching request; zero means forward
    // everything.
    m_status = status;
    m_body = body;
}

// One request of the client is read whole to decide; then its bytes go on to a connection of
// its own to the server, and the server's answer comes back as it arrives. The server closes
// its connection after each answer (HTTP/1.0), and so does the proxy.
void DavProxy::serve(QTcpSocket* client)
{
    struct Exchange
    {
        QByteArray request;
        QPointer<QTcpSocket> server;
    };
    // The shared state outlives each lambda call. request buffers bytes until the server socket
    // connects, and the QPointer turns null once the server socket is deleted with its parent
    // client.
    auto exchange = std::make_shared<Exchange>();
    connect(client, &QTcpSocket::disconnected, client, [client, exchange] {
        if (exchange->server)
            exchange->server->abort();
        client->deleteLater();
    });
    connect(client, &QTcpSocket::readyRead, this, [this, client, exchange] {
        // Once forwarding has started, later bytes go straight to the server, or into the buffer
        // that the connected handler sends.
        if (exchange->server) { // the rest of a request already passed on
            if (exchange->server->state() == QAbstractSocket::ConnectedState)
                exchange->server->write(client->readAll());
            else
                exchange->request += client->readAll();
            return;
        }
        exchange->request += client->readAll();
        const qsizetype headerEnd = exchange->request.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        qint64 length = 0;
        for (const QByteArray& line : exchange->request.left(headerEnd).split('\n')) {
            const QByteArray lower = line.trimmed().toLower();
            if (lower.startsWith("content-length:"))
                length = lower.mid(15).trimmed().toLongLong();
            else if (lower.startsWith("transfer-encoding:"))
                testfiles::fail(QStringLiteral("the proxy reads no chunked request"));
        }
        // The handler waits until the headers, the blank line's 4 bytes and the whole body have
        // arrived.
        if (exchange->request.size() < headerEnd + 4 + length)
            return;
        const QByteArray body = exchange->request.sliced(headerEnd + 4, length);
        if (m_status != 0 && exchange->request.startsWith("REPORT ") &&
            body.contains("sync-collection")) {
            ++m_refused;
            client->write("HTTP/1.1 " + QByteArray::number(m_status) +
                          " Refused\r\nContent-Type: application/xml; charset=utf-8\r\n"
                          "Content-Length: " +
                          QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n" +
                          m_body);
            client->disconnectFromHost();
            return;
        }
        // Parenting the socket to the client deletes it when the client is deleted.
        auto* server = new QTcpSocket(client);
        exchange->server = server;
        connect(server, &QTcpSocket::connected, server,
                [server, exchange] { server->write(std::exchange(exchange->request, {})); });
        connect(server, &QTcpSocket::readyRead, client,
                [server, client] { client->write(server->readAll()); });
        connect(server, &QTcpSocket::disconnected, client, [server, client] {
            if (server->isOpen())
                client->write(server->readAll());
            client->disconnectFromHost();
        });
        connect(server, &QTcpSocket::errorOccurred, client,
                [server, client](QAbstractSocket::SocketError error) {
                    // The server closes after each answer, so RemoteHostClosedError is the normal
                    // end; the disconnected handler then flushes and closes the client.
                    if (error != QAbstractSocket::RemoteHostClosedError)
                        client->abort();
                });
        server->connectToHost(m_server.host(), quint16(m_server.port()));
    });
}
