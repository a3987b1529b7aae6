/*
 * Sends CardDAV HTTP requests through one QNetworkAccessManager and blocks on a local QEventLoop
 * until each one is answered. sendAll wraps each request in a heap-allocated Pending record. start
 * checks the address, builds and sends the network request, and hooks readyRead and sslErrors so
 * they fill that record. finish turns a completed reply into a DavResponse or a thrown SyncError;
 * on a same-server redirect it restarts the same Pending instead. send is sendAll with a single
 * request, and the free helpers turn HTTP statuses and unreadable answers into SyncError text that
 * names the server.
 */
#include "sync/davclient.h"

#include "store/jobprogress.h"
#include "sync/syncerror.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>

// Holds the state of one request across all its redirects. start and the reply's lambdas write
// into it and finish reads it. The lambdas capture it by reference, so it must stay at one address
// while its reply is alive, which is why sendAll keeps each one behind a unique_ptr.
struct DavClient::Pending
{
    DavRequest request;
    // Starts as request.url and is replaced by each redirect target; error messages and relative
    // Location headers are both taken from it.
    QUrl url; // after redirects
    // Counts redirects over the whole chain and is checked against MaxRedirects in finish.
    int redirects = 0;
    QNetworkReply* reply = nullptr;
    QByteArray body;
    // Set by the readyRead handler when the body would pass MaxAnswerSize. finish tests it before
    // anything else, because the aborted reply's own error would only say the transfer was
    // cancelled.
    bool tooLarge = false;
    bool certificateRefused = false;
    QString certificateText;
    bool done = false;
    DavResponse response;
};

namespace {

bool isLoopback(const QUrl& url)
{
    const QString host = url.host();
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool sameServer(const QUrl& a, const QUrl& b)
{
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(a.scheme() == QStringLiteral("https") ? 443 : 80) ==
               b.port(b.scheme() == QStringLiteral("https") ? 443 : 80);
}

} // namespace

// Known statuses get a fixed phrase, and any other status, such as 418, becomes the generic phrase
// with its number.
QString httpStatusText(int status)
{
    switch (status) {
    case 401:
        return QStringLiteral("неверное имя пользователя или пароль (401)");
    case 403:
        return QStringLiteral("доступ запрещён (403)");
    case 404:
        return QStringLiteral("адресная книга не найдена (404)");
    case 500:
        return QStringLiteral("внутренняя ошибка сервера (500)");
    case 503:
        return QStringLiteral("сервер временно недоступен (503)");
    case 507:
        return QStringLiteral("на сервере нет места (507)");
    default:
        return QStringLiteral("сервер ответил кодом %1").arg(status);
    }
}

// Produces the message "сервер «host» (what): phrase", with kind Server, the same kind every other
// failure in this file uses.
SyncError statusError(const QUrl& url, const QString& what, int status)
{
    return SyncError(SyncError::Kind::Server,
                     QStringLiteral("сервер «%1» (%2): %3")
                         .arg(DavClient::serverName(url), what, httpStatusText(status)));
}

SyncError malformedAnswerError(const QUrl& url)
{
    return SyncError(SyncError::Kind::Server,
                     QStringLiteral("сервер «%1» прислал ответ, который не удалось прочитать "
                                    "(неверный multistatus)")
                         .arg(DavClient::serverName(url)));
}

QString DavClient::serverName(const QUrl& url)
{
    return url.port() < 0 ? url.host() : QStringLiteral("%1:%2").arg(url.host()).arg(url.port());
}

// The Basic credentials are encoded once here and reused for every request. An empty user leaves
// m_authorization empty, so no Authorization header is sent and wouldExposePassword is always
// false.
DavClient::DavClient(const QString& user, const QString& password)
    : m_network(std::make_unique<QNetworkAccessManager>())
{
    // Redirects are followed here, only to the same server, so the password never leaves it.
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // Replies are not deleted by the manager. finish and AbortLeft schedule deleteLater
    // themselves, once the status, headers and body have been read.
    m_network->setAutoDeleteReplies(false);
    if (!user.isEmpty())
        m_authorization = "Basic " + (user + QLatin1Char(':') + password).toUtf8().toBase64();
}

DavClient::~DavClient() = default;

bool DavClient::wouldExposePassword(const QUrl& url) const
{
    return !m_authorization.isEmpty() && url.scheme() == QStringLiteral("http") && !isLoopback(url);
}

// Both checks throw before anything is sent, so a refused address costs no request. The same
// Pending is passed in again on a redirect, so the body is cleared before the new reply starts
// filling it.
void DavClient::start(Pending& pending)
{
    const QUrl& url = pending.url;
    if (url.scheme() != QStringLiteral("http") && url.scheme() != QStringLiteral("https"))
        throw SyncError(SyncError::Kind::Server,
                        QStringLiteral("адрес сервера «%1» должен начинаться с http:// или "
                                       "https://")
                            .arg(url.toString()));
    // Stops only when the user has not agreed through allowPlainPassword. This check also runs on
    // every redirect target, because start is called again for it.
    if (wouldExposePassword(url) && !m_plainPasswordAllowed)
        throw SyncError(SyncError::Kind::Server,
                        QStringLiteral("сервер «%1»: пароль не отправляется без шифрования "
                                       "(http://) на другой компьютер без согласия "
                                       "пользователя; используйте https://")
                            .arg(serverName(url)));
    QNetworkRequest request(url);
    // The timeout is Qt's transfer timeout: it fires after this long with no bytes moving, not
    // after this long in total.
    request.setTransferTimeout(pending.request.timeoutMs > 0 ? pending.request.timeoutMs
                                                             : TransferTimeoutMs);
    // Forces the request to the network so that a cached answer never stands in for the server's
    // current state.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    if (!m_authorization.isEmpty())
        request.setRawHeader("Authorization", m_authorization);
    if (!pending.request.contentType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, pending.request.contentType);
    if (!pending.request.depth.isEmpty())
        request.setRawHeader("Depth", pending.request.depth);
    // One value serves both headers. For example, ifMatch "*" with ifNoneMatch set sends
    // If-None-Match: *, while an ETag alone sends If-Match with that ETag.
    if (!pending.request.ifMatch.isEmpty())
        request.setRawHeader(pending.request.ifNoneMatch ? "If-None-Match" : "If-Match",
                             pending.request.ifMatch);
    // Counted on every send, so a request that is redirected twice adds three.
    ++m_requests;
    pending.body.clear();
    QNetworkReply* reply =
        m_network->sendCustomRequest(request, pending.request.verb, pending.request.body);
    pending.reply = reply;
    // The size check adds the bytes waiting to be read before reading them, so a body that would
    // reach 64 MiB plus one byte is aborted without being held in memory. Using the reply as the
    // context object ties the connection's lifetime to the reply.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&pending, reply] {
        if (pending.body.size() + reply->bytesAvailable() > MaxAnswerSize) {
            pending.tooLarge = true;
            reply->abort();
            return;
        }
        pending.body += reply->readAll();
    });
    // ignoreSslErrors is never called, so any certificate problem makes the reply fail. Only the
    // first error's text is kept, to go into the message.
    QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                     [&pending](const QList<QSslError>& errors) {
                         // Never ignored: the reply then fails with a TLS error.
                         pending.certificateRefused = true;
                         if (!errors.isEmpty())
                             pending.certificateText = errors.first().errorString();
                     });
}

// The custom deleter schedules deleteLater on every way out of this function, throws included, so
// each finished reply is released exactly once.
bool DavClient::finish(Pending& pending)
{
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        pending.reply, [](QNetworkReply* r) { r->deleteLater(); });
    // Clearing the pointer marks this Pending as not running, so sendAll's scan and AbortLeft skip
    // it until a redirect restart sets a new reply.
    pending.reply = nullptr;
    const QString server = serverName(pending.url);
    // These two flags are checked before the status, because such replies were aborted or failed
    // and their status would not explain why.
    if (pending.tooLarge)
        throw SyncError(SyncError::Kind::Server,
                        QStringLiteral("сервер «%1» прислал слишком большой ответ").arg(server));
    if (pending.certificateRefused)
        throw SyncError(SyncError::Kind::Server,
                        QStringLiteral("сертификат сервера «%1» не прошёл проверку (%2); "
                                       "соединение отклонено")
                            .arg(server, pending.certificateText));
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A status of 0 means no HTTP answer arrived. Qt reports a transfer timeout as
    // OperationCanceledError, so both that error and TimeoutError read as "did not answer in
    // time".
    if (status == 0) {
        const QString reason = reply->error() == QNetworkReply::OperationCanceledError ||
                                       reply->error() == QNetworkReply::TimeoutError
                                   ? QStringLiteral("сервер не ответил вовремя")
                                   : reply->errorString();
        throw SyncError(
            SyncError::Kind::Server,
            QStringLiteral("не удалось связаться с сервером «%1»: %2").arg(server, reason));
    }
    // Catches any bytes that arrived after the last readyRead, using the same limit as the
    // handler.
    if (pending.body.size() + reply->bytesAvailable() > MaxAnswerSize)
        throw SyncError(SyncError::Kind::Server,
                        QStringLiteral("сервер «%1» прислал слишком большой ответ").arg(server));
    pending.body += reply->readAll();
    if (status >= 300 && status < 400 && status != 304) {
        const QUrl target = pending.url.resolved(
            reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl());
        // The server check runs first, so a target on another server throws without being counted.
        // With MaxRedirects at 5, the sixth same-server redirect throws.
        if (!sameServer(target, pending.url) || ++pending.redirects > MaxRedirects)
            throw SyncError(SyncError::Kind::Server,
                            QStringLiteral("сервер «%1» перенаправляет запрос на «%2»; такой "
                                           "переход не выполняется")
                                .arg(server, target.toString()));
        pending.url = target;
        // start resends the original verb, body and headers to the new URL. Returning false tells
        // sendAll this Pending is running again.
        start(pending);
        return false;
    }
    // Any status is stored here, whether 207, 404 or 412; judging the status is left to the
    // caller.
    pending.response.status = status;
    pending.response.body = std::move(pending.body);
    pending.response.etag = reply->rawHeader("ETag");
    pending.done = true;
    return true;
}

// The list holds exactly one request, so the result holds exactly one answer and first() is its
// answer.
DavResponse DavClient::send(const DavRequest& request)
{
    return sendAll({request}, 1).first();
}

// Each Pending is allocated on the heap, so the references captured by start's lambdas stay valid
// while the vector is filled and walked.
QList<DavResponse> DavClient::sendAll(const QList<DavRequest>& requests, int parallel,
                                      JobProgress* progress, qint64 doneBefore, qint64 total)
{
    std::vector<std::unique_ptr<Pending>> pending;
    pending.reserve(std::size_t(requests.size()));
    for (const DavRequest& request : requests) {
        auto p = std::make_unique<Pending>();
        p->request = request;
        p->url = request.url;
        pending.push_back(std::move(p));
    }
    // Replies still running when a failure leaves are aborted, never left to call back.
    struct AbortLeft
    {
        std::vector<std::unique_ptr<Pending>>& all;
        ~AbortLeft()
        {
            // After a normal return every reply pointer is already null. Only when finish or start
            // throws are there replies still running. They are disconnected before being aborted,
            // so the abort's signals cannot write into a Pending that is being destroyed.
            for (auto& p : all)
                if (p->reply) {
                    QObject::disconnect(p->reply, nullptr, nullptr, nullptr);
                    p->reply->abort();
                    p->reply->deleteLater();
                    p->reply = nullptr;
                }
        }
    } abortLeft{pending};

    QEventLoop loop;
    std::size_t next = 0;
    std::size_t finished = 0;
    // Requests start strictly in list order, since next only grows.
    auto startNext = [&] {
        Pending& p = *pending[next++];
        start(p);
    };
    // A parallel value of 0 or less counts as 1. For example, 10 requests with parallel 4 start
    // requests 0 to 3 here, and each answer after that starts the next one.
    const std::size_t width = std::size_t(std::max(1, parallel));
    while (next < pending.size() && next < width)
        startNext();
    while (finished < pending.size()) {
        // Wait for any running reply to finish.
        Pending* ready = nullptr;
        // Finished replies are looked for before waiting. A reply that finished while another one
        // was being handled has already emitted finished, so waiting on that signal alone could
        // block forever.
        for (std::size_t i = 0; i < next && !ready; ++i)
            if (pending[i]->reply && pending[i]->reply->isFinished())
                ready = pending[i].get();
        if (!ready) {
            // Every running reply's finished signal quits the loop. The connections are removed
            // after each wait, so a stale one cannot end a later wait early.
            QList<QMetaObject::Connection> connections;
            for (std::size_t i = 0; i < next; ++i)
                if (pending[i]->reply)
                    connections.append(QObject::connect(pending[i]->reply, &QNetworkReply::finished,
                                                        &loop, &QEventLoop::quit));
            loop.exec();
            for (const QMetaObject::Connection& c : connections)
                QObject::disconnect(c);
            continue;
        }
        if (!finish(*ready))
            continue; // redirected: running again
        ++finished;
        // Progress is absolute: with doneBefore at 100, the third answer reports 103 out of total.
        reportProgress(progress, doneBefore + qint64(finished), total);
        if (next < pending.size())
            startNext();
    }
    // Answers are collected in vector order, which is request order, whatever order they arrived
    // in.
    QList<DavResponse> responses;
    responses.reserve(qsizetype(pending.size()));
    for (auto& p : pending)
        responses.append(std::move(p->response));
    return responses;
}
