#pragma once

// The sync as the window and the command line see it. The network and secret-store code (Qt
// Network, QtKeychain) lives in a module (kardolia-sync.so) opened on first use, so a start-up
// never loads them; these classes are all that crosses between the program and the module.
// Failures cross as SyncError, as the sync library throws them.

#include "sync/discovery.h"
#include "sync/syncaccount.h"
#include "sync/syncerror.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class CardFile;
class JobProgress;

// One client with the user's credentials (DavClient).
class SyncConnection
{
public:
    virtual ~SyncConnection() = default;
    // True when the password would go unencrypted to another host than this machine.
    virtual bool wouldExposePassword(const QUrl& url) const = 0;
    virtual void allowPlainPassword() = 0;
    // The address books at `server` (discovery::addressBooks); throws SyncError.
    virtual QList<AddressBook> addressBooks(const QUrl& server) = 0;
    // The only or default address book at `server`; throws SyncError.
    virtual AddressBook chosenAddressBook(const QUrl& server) = 0;
    // Syncs the open, writable card file with `addressBook` and answers the summary the user is
    // shown. Throws SyncError, CardFileError and JobCancelled as syncengine::sync does.
    virtual QString sync(CardFile& file, const QUrl& addressBook, JobProgress* progress) = 0;
};

// What the module gives: the account (syncaccount.h), the server's name as the user is shown
// it, and connections.
class SyncModule
{
public:
    virtual ~SyncModule() = default;
    virtual std::optional<SyncAccount> loadAccount(const QString& settingsFile) = 0;
    virtual bool saveAccount(const QString& settingsFile, const SyncAccount& account,
                             QString* message) = 0;
    virtual std::optional<QString> readPassword(const SyncAccount& account) = 0;
    virtual bool storePassword(const SyncAccount& account, const QString& password) = 0;
    virtual QString serverName(const QUrl& url) = 0;
    virtual std::unique_ptr<SyncConnection> connect(const QString& user,
                                                    const QString& password) = 0;
};

namespace syncservice {

// The module's file name, and the entry point it exports (a function with no arguments that
// answers its SyncModule, which lives as long as the process).
inline const QString ModuleFileName = QStringLiteral("kardolia-sync.so");
inline constexpr const char* EntryPoint = "kardolia_sync_module_v1";

// The module, loaded on the first call; null when it cannot be, with `error` in Russian naming
// what could not be loaded.
SyncModule* module(QString* error);

} // namespace syncservice
