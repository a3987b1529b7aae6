#pragma once

// What the last sync left as the common base of the card file and the address book: per card
// its UID, its place on the server (href), the ETag last seen, the texts both sides had, and
// the server's body as it was, so a local edit can rewrite only what changed. It lives beside
// the card file as ".NAME.sync" (JSON), rewritten whole through fileio::AtomicFile.
//
// Losing it costs a full comparison and nothing else: the next sync matches cards by names.

#include "interchange/vcardproperty.h"

#include <QByteArray>
#include <QList>
#include <QString>

struct SyncedCard
{
    QString uid;
    QString href; // the path on the server, percent-encoded as the server gave it
    QByteArray etag;
    CardFieldTexts base;
    QByteArray body;
};

// A server contact the card file cannot hold: left on the server, told in each summary.
struct LeftOnServer
{
    QString href;
    QString name;
    QString reason;
};

struct SyncState
{
    QString collection; // the address book's URL; a state of another one is not used
    QString token;      // the sync token of the last sync, empty when none
    // The server refused sync-collection: it is listed by PROPFIND and not asked again for
    // the report until the state is lost.
    bool byPropfind = false;
    QList<SyncedCard> cards;
    QList<LeftOnServer> left;
};

namespace syncstate {

// Far more than the state of a million cards with their bodies.
inline constexpr qint64 MaxFileSize = qint64(2) << 30;

// ".NAME.sync" beside the card file.
QString fileNameFor(const QString& cardFileName);

// The state in the file; an empty state when it is missing, unreadable, malformed or too
// large (the sync then compares everything).
SyncState load(const QString& fileName);

// Writes the state whole; throws SyncError (File) naming the file when it cannot.
void save(const QString& fileName, const SyncState& state);

// Replaces a file of the sync (the state, the conflicts) whole through a temporary file; throws
// SyncError naming it when that fails, the file then as it was.
void writeWholeFile(const QString& fileName, const QByteArray& bytes);

} // namespace syncstate
