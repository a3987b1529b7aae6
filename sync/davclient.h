#pragma once

// HTTP for a CardDAV client, one request or a few at once, each waited for: Qt Network does the
// protocol and TLS. Every answer is bounded in size and in time, the server's certificate is
// verified, redirects are followed only within the same server, and a failure is a SyncError
// whose Russian text names the server.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <memory>

class JobProgress;
class SyncError;
class QNetworkAccessManager;

struct DavRequest
{
    QByteArray verb; // "PROPFIND", "REPORT", "GET", "PUT", "DELETE"
    QUrl url;
    QByteArray body;
    QByteArray contentType;
    QByteArray depth;   // the Depth header, none when empty
    QByteArray ifMatch; // an ETag, or "*" with ifNoneMatch
    bool ifNoneMatch = false;
    // How long the request may go without a byte moving; 0: DavClient::TransferTimeoutMs.
    int timeoutMs = 0;

    static DavRequest make(QByteArray verb, const QUrl& url, QByteArray body = {},
                           QByteArray contentType = {}, QByteArray depth = {})
    {
        DavRequest request;
        request.verb = std::move(verb);
        request.url = url;
        request.body = std::move(body);
        request.contentType = std::move(contentType);
        request.depth = std::move(depth);
        return request;
    }
};

struct DavResponse
{
    int status = 0;
    QByteArray body;
    QByteArray etag;
};

class DavClient
{
public:
    // Far more than a batch of cards, far less than a hostile server can send.
    static constexpr qint64 MaxAnswerSize = qint64(64) << 20;
    // A request that has seen no byte moving for this long is given up.
    static constexpr int TransferTimeoutMs = 30000;
    // A listing or a multiget: the server may build the whole answer before its first byte
    // (Radicale took over two minutes for its first listing of 10,000 contacts here).
    static constexpr int ListingTimeoutMs = 300000;
    static constexpr int MaxRedirects = 5;

    // `user` empty: no password is sent (a server behind an authenticating proxy).
    DavClient(const QString& user, const QString& password);
    ~DavClient();
    DavClient(const DavClient&) = delete;
    DavClient& operator=(const DavClient&) = delete;

    // Whether a password to `url` would cross the network unencrypted: plain HTTP to a host
    // other than this machine. The caller asks the user first and then allows it.
    bool wouldExposePassword(const QUrl& url) const;
    void allowPlainPassword() { m_plainPasswordAllowed = true; }

    // Sends one request and waits for its answer. Any status is returned; only a network,
    // TLS, size or time failure throws SyncError.
    DavResponse send(const DavRequest& request);
    // The same for several requests, at most `parallel` on the wire at once; the answers in the
    // order of the requests. `progress` sees each answer come in.
    QList<DavResponse> sendAll(const QList<DavRequest>& requests, int parallel,
                               JobProgress* progress = nullptr, qint64 doneBefore = 0,
                               qint64 total = 0);

    // Requests made so far, redirects included.
    int requestCount() const { return m_requests; }

    // The server's name as messages give it: "host" or "host:port".
    static QString serverName(const QUrl& url);

private:
    struct Pending;
    void start(Pending& pending);
    bool finish(Pending& pending); // true when done, false when redirected and restarted

    std::unique_ptr<QNetworkAccessManager> m_network;
    QByteArray m_authorization;
    bool m_plainPasswordAllowed = false;
    int m_requests = 0;
};

// A standard phrase for an HTTP status a CardDAV server gives, in Russian.
QString httpStatusText(int status);

// The failure of a request for `what` that the server at `url` answered with `status`.
SyncError statusError(const QUrl& url, const QString& what, int status);
// The failure of an answer that is not a well-formed multistatus.
SyncError malformedAnswerError(const QUrl& url);
