#pragma once

// The address book's contacts as a sync needs them: each contact's href and ETag, and which
// are gone. The incremental way is the sync-collection report from the last sync token
// (RFC 6578). A token the server no longer knows costs the whole report from no token; a
// server that does not offer the report at all (it refuses it, or answers without a token) is
// listed by PROPFIND with Depth 1, and the caller compares every ETag with its state. Every
// answer is read through DavClient, bounded in size and time like any other.

#include "sync/davxml.h"

#include <QString>
#include <QUrl>

class DavClient;
struct DavResponse;

struct ServerListing
{
    QList<davxml::Resource> resources; // the collection itself and sub-collections left out
    QString syncToken;                 // for the next sync; empty when listed by PROPFIND
    bool full = false;                 // every contact is listed: a known one not listed is gone
    bool byPropfind = false;           // the server does not offer sync-collection
};

namespace serverlisting {

// Lists the contacts changed since `token` (all of them when it is empty). `propfindOnly`:
// the last sync found that the server does not offer sync-collection, so it is not asked.
// Throws SyncError on an answer that is neither a listing nor a refusal of the report.
ServerListing list(DavClient& client, const QUrl& collection, const QString& token,
                   bool propfindOnly);

// Whether an answer to sync-collection means the server does not take the report, or not
// from this token: a refusal (400, 403, 405, 409, 412, 415, 422, 501) or the DAV:valid-sync-token
// precondition. 401, 404 and the server's own failures are errors, not refusals.
bool refusesSyncCollection(const DavResponse& response);

} // namespace serverlisting
