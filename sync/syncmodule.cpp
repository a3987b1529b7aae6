// The module that holds the sync's network and secret-store code: the sync service's classes
// over DavClient, discovery, syncengine and syncaccount.

#include "sync/davclient.h"
#include "sync/discovery.h"
#include "sync/syncaccount.h"
#include "sync/syncengine.h"
#include "sync/syncservice.h"

namespace {

// Holds one DavClient made with the user's credentials; allowPlainPassword is set on the same
// client that later discovery and sync use through this connection.
class Connection final : public SyncConnection
{
public:
    Connection(const QString& user, const QString& password) : m_client(user, password) {}
    bool wouldExposePassword(const QUrl& url) const override
    {
        return m_client.wouldExposePassword(url);
    }
    void allowPlainPassword() override { m_client.allowPlainPassword(); }
    QList<AddressBook> addressBooks(const QUrl& server) override
    {
        return discovery::addressBooks(m_client, server);
    }
    AddressBook chosenAddressBook(const QUrl& server) override
    {
        return discovery::chosenAddressBook(m_client, server);
    }
    QString sync(CardFile& file, const QUrl& addressBook, JobProgress* progress) override
    {
        // The summary becomes its text here, so only a QString crosses the module; exceptions from
        // sync pass through unchanged.
        return syncengine::summaryText(syncengine::sync(file, m_client, addressBook, progress));
    }

private:
    DavClient m_client;
};

// Keeps no state of its own; each call goes to syncaccount or DavClient.
class Module final : public SyncModule
{
public:
    std::optional<SyncAccount> loadAccount(const QString& settingsFile) override
    {
        return syncaccount::load(settingsFile);
    }
    bool saveAccount(const QString& settingsFile, const SyncAccount& account,
                     QString* message) override
    {
        return syncaccount::save(settingsFile, account, message);
    }
    std::optional<QString> readPassword(const SyncAccount& account) override
    {
        return syncaccount::readPassword(account);
    }
    bool storePassword(const SyncAccount& account, const QString& password) override
    {
        return syncaccount::storePassword(account, password);
    }
    QString serverName(const QUrl& url) override { return DavClient::serverName(url); }
    std::unique_ptr<SyncConnection> connect(const QString& user, const QString& password) override
    {
        // Each call gives a new connection with its own client, owned by the caller.
        return std::make_unique<Connection>(user, password);
    }
};

} // namespace

// extern "C" keeps the name unmangled and default visibility exports it, so the loader can find it
// by the string syncservice::EntryPoint.
extern "C" __attribute__((visibility("default"))) SyncModule* kardolia_sync_module_v1()
{
    // Built on the first call and the same object afterwards; it lives until the process ends, so
    // callers must not delete it.
    static Module module;
    return &module;
}
