#pragma once

// The sync account: the server's address, the user and the address book in "kardoli.ini", in
// a section of their own (other sections untouched); the password only in the desktop's secret
// store (QtKeychain), never in a file. Where no secret store runs, the password is asked for
// each session.

#include <QString>
#include <QUrl>

#include <optional>

struct SyncAccount
{
    QUrl server;      // as the user typed it
    QString user;     // empty: no password is sent
    QUrl addressBook; // the collection chosen
    // The user agreed that the password goes unencrypted (http://) to another host.
    bool plainPasswordAgreed = false;
};

namespace syncaccount {

inline const QString Section = QStringLiteral("Sync");

// The account in the settings file, nothing when none is stored.
std::optional<SyncAccount> load(const QString& settingsFile);
// Writes the account's section; false with a Russian message naming the file when it cannot.
bool save(const QString& settingsFile, const SyncAccount& account, QString* message);

// The password from the secret store; nothing when there is none, or no store at all.
std::optional<QString> readPassword(const SyncAccount& account);
// Puts the password in the secret store; false when there is none (never written elsewhere).
bool storePassword(const SyncAccount& account, const QString& password);

} // namespace syncaccount
