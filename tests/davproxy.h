#pragma once

// A server without sync-collection, made from a real one: a proxy on 127.0.0.1 in the test's
// process that passes every request and answer byte for byte to and from the server behind
// it, except a REPORT whose body asks for sync-collection, which it answers itself as it was
// told (a refusal, or a listing without a token). Only the missing feature is simulated; the
// rest is the real server. It serves while the test's thread runs an event loop (as every sync
// does).
//
// A check that fails in here fails the calling test (testfiles::fail).

#include <QByteArray>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

class DavProxy : public QObject
{
public:
    explicit DavProxy(const QUrl& server);

    // The address `url` of the server has through the proxy.
    QUrl through(const QUrl& url) const;

    // From now on, answers sync-collection with `status` and `body`; 0 passes it on again.
    void refuseSyncCollection(int status, const QByteArray& body = {});
    // The sync-collection reports refused so far.
    int refused() const { return m_refused; }

    // DAV:valid-sync-token as a server states the precondition.
    static const QByteArray ValidSyncTokenError;

private:
    void serve(class QTcpSocket* client);

    QTcpServer m_listener;
    QUrl m_server;
    int m_status = 0;
    QByteArray m_body;
    int m_refused = 0;
};
