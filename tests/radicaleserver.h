#pragma once

// A real CardDAV server for the sync tests: Radicale started on 127.0.0.1 at a free port with
// htpasswd authentication and its storage in a temporary folder, waited for until it answers
// and stopped with the fixture. The server's side is read and changed with plain HTTP requests
// made here, as another client would, never through the sync code.
//
// A check that fails in here fails the calling test (testfiles::fail).

#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;

struct HttpAnswer
{
    int status = 0;
    QByteArray body;
    QByteArray etag;
};

class RadicaleServer
{
public:
    struct Options
    {
        bool https = false;   // a self-signed certificate the client cannot verify
        bool password = true; // false: a server that asks for none (behind a proxy)
        // false: the storage does not sync each change to the disk (the benchmark's server,
        // which then measures the server's work rather than the disk's)
        bool syncToDisk = true;
        // false: a new contact's UID is not looked for among all the others (Radicale reads the
        // whole book for it, so an upload of N contacts costs it time in N squared)
        bool checksNewUids = true;
    };

    static inline const QString User = QStringLiteral("alice");
    static inline const QString Password = QStringLiteral("s3cret пароль");

    RadicaleServer();
    explicit RadicaleServer(Options options);
    ~RadicaleServer();
    RadicaleServer(const RadicaleServer&) = delete;
    RadicaleServer& operator=(const RadicaleServer&) = delete;

    QUrl baseUrl() const;
    // The address book every test starts with: /alice/book/, display name "Контакты".
    QUrl bookUrl() const;
    QString serverName() const; // "127.0.0.1:port"

    void stop();

    // Requests as another client, with the user's password.
    HttpAnswer request(const QByteArray& verb, const QUrl& url, const QByteArray& body = {},
                       const QList<std::pair<QByteArray, QByteArray>>& headers = {});
    void createAddressBook(const QString& path, const QString& displayName);
    // PUTs a contact at bookUrl()/name; returns its ETag.
    QByteArray putContact(const QString& name, const QByteArray& vcard);
    void deleteContact(const QString& name);
    // Puts contacts (name, body) straight into the address book's storage folder, as a restore
    // of the server's files would: the server reads its folder on every request. Only for
    // filling a large address book fast (the benchmark); tests go through HTTP.
    void storeDirectly(const QList<std::pair<QString, QByteArray>>& contacts);
    // Forgets every sync token handed out so far, as the server does once they are old.
    void expireSyncTokens();
    // Every contact of the address book: its name (the href's last part) and body.
    QMap<QString, QByteArray> contacts(const QUrl& book = {});

private:
    void start();

    Options m_options;
    QTemporaryDir m_dir;
    int m_port = 0;
    QProcess m_process;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

// A vCard 3.0 contact with CR LF line ends from lines without them.
QByteArray vcardOf(const QStringList& lines);
