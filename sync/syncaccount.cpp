/*
 * Keeps the sync account's plain fields in the settings file and its password in the desktop
 * keychain, under a key built from user and server. load and save go through ProfileFile, so a
 * save first reads the whole file and then rewrites only this section's four values. readPassword
 * and storePassword each run one keychain job synchronously through finished, which turns a store
 * that never answers into a missing password.
 */
#include "sync/syncaccount.h"

#include "settings/profilefile.h"
#include "store/fileio.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QTimer>

namespace syncaccount {

namespace {

const QString Service = QStringLiteral("kardolia");
// A secret store that does not answer in this time is taken as none.
constexpr int KeychainTimeoutMs = 5000;

// The keychain key: the same user on two servers, or two users on one server, get separate
// passwords.
QString keyOf(const SyncAccount& account)
{
    return account.user + QLatin1Char('@') + account.server.toString();
}

// Runs a keychain job to its end, or gives up after the timeout.
bool finished(QKeychain::Job& job)
{
    // The job lives on the caller's stack, so it must not delete itself. done is set by the
    // finished signal. When the job finishes inside start(), the loop is never entered. When only
    // the timer quits the loop, done stays false and the result is false.
    job.setAutoDelete(false);
    job.setInsecureFallback(false); // never a password in a file
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(KeychainTimeoutMs, &loop, &QEventLoop::quit);
    bool done = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&done] { done = true; });
    job.start();
    if (!done)
        loop.exec();
    return done && job.error() == QKeychain::NoError;
}

} // namespace

std::optional<SyncAccount> load(const QString& settingsFile)
{
    const ProfileFile profile = ProfileFile::load(settingsFile);
    const QString server = profile.value(Section, QStringLiteral("Server"), QString());
    const QString book = profile.value(Section, QStringLiteral("AddressBook"), QString());
    if (server.isEmpty() && book.isEmpty())
        return std::nullopt;
    SyncAccount account;
    account.server = QUrl(server);
    account.user = profile.value(Section, QStringLiteral("User"), QString());
    // An account stored without an address book syncs the server address itself as the collection.
    account.addressBook = QUrl(book.isEmpty() ? server : book);
    account.plainPasswordAgreed = profile.value(Section, QStringLiteral("PlainPasswordAgreed"),
                                                QString()) == QStringLiteral("1");
    return account;
}

bool save(const QString& settingsFile, const SyncAccount& account, QString* message)
{
    ProfileFile profile = ProfileFile::load(settingsFile);
    profile.setValue(Section, QStringLiteral("Server"), account.server.toString());
    profile.setValue(Section, QStringLiteral("User"), account.user);
    profile.setValue(Section, QStringLiteral("AddressBook"), account.addressBook.toString());
    profile.setValue(Section, QStringLiteral("PlainPasswordAgreed"),
                     account.plainPasswordAgreed ? QStringLiteral("1") : QStringLiteral("0"));
    int error = 0;
    if (profile.save(settingsFile, &error))
        return true;
    if (message)
        *message = QStringLiteral("%1: не удалось записать в файл \"%2\". Файл остался прежним.")
                       .arg(fileio::reason(error), settingsFile);
    return false;
}

std::optional<QString> readPassword(const SyncAccount& account)
{
    QKeychain::ReadPasswordJob job(Service);
    job.setKey(keyOf(account));
    if (!finished(job))
        return std::nullopt;
    return job.textData();
}

bool storePassword(const SyncAccount& account, const QString& password)
{
    QKeychain::WritePasswordJob job(Service);
    job.setKey(keyOf(account));
    job.setTextData(password);
    return finished(job);
}

} // namespace syncaccount
