#pragma once

// One sync of an open card file with a CardDAV address book, both ways, against the state of
// the last sync as the common base (syncstate.h):
//
// 1. The server's changes since the last sync token (or, without one, its whole listing) are
//    fetched with addressbook-multiget in batches.
// 2. Each card is merged field by field; a field changed on both sides keeps the local value
//    and the server's goes to "NAME.conflicts.vcf" beside the card file, written first.
// 3. The server is changed with If-Match / If-None-Match; on 412 the contact is fetched again,
//    merged and sent again. A local edit rewrites only the properties of changed fields.
// 4. The card file is rewritten whole through fileio::AtomicFile and put in place with
//    CardFile::commitReplacement, only when it is still the file that was read.
// 5. The state is saved last. A sync stopped anywhere before leaves both sides consistent:
//    the next one finds what was done and matches it by names, with no duplicate or loss.

#include "sync/syncstate.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

class CardFile;
class DavClient;
class JobProgress;

struct SyncSummary
{
    QString server;
    int sent = 0;            // contacts created or changed on the server
    int received = 0;        // cards added or changed here
    int deletedHere = 0;     // cards deleted here because they were deleted there
    int deletedOnServer = 0; // contacts deleted there because they were deleted here
    QStringList conflicts;   // "Иванов Иван: «Телефон»"
    QString conflictsFile;   // where the other values went, when there were conflicts
    QList<LeftOnServer> left;
    int requests = 0;
};

namespace syncengine {

// Contacts asked for in one addressbook-multiget, and changes sent at once.
inline constexpr int MultigetBatch = 100;
inline constexpr int ParallelRequests = 4;

// "NAME.conflicts.vcf" beside the card file "NAME.kcf".
QString conflictsFileName(const QString& cardFileName);

// Syncs the open, writable card file with the address book at `collection`. Throws SyncError
// (the card file is then unchanged) and JobCancelled when `progress` stops it.
SyncSummary sync(CardFile& file, DavClient& client, const QUrl& collection,
                 JobProgress* progress = nullptr);

// The summary the user is shown, in Russian.
QString summaryText(const SyncSummary& summary);

} // namespace syncengine
