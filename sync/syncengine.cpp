/*
 * Runs one two-way sync between the card file and a CardDAV collection. Run reads every card and
 * the last sync state, lists the server from that state's token and fetches the changed contacts
 * in multiget batches. It then plans: each synced entry is matched with a card here and a server
 * contact, unmatched server contacts become cards, and unmatched cards become contacts. Losing
 * values go to the conflicts file before changes are sent, and 412 or 404 answers are re-fetched
 * and resent. Only then is the card file rewritten atomically, once no other program has changed
 * it, and the new state saved.
 */
#include "sync/syncengine.h"

#include "interchange/vcardwriter.h"
#include "store/cardfile.h"
#include "store/cardfilemessages.h"
#include "store/cardlistkey.h"
#include "store/fileio.h"
#include "store/jobprogress.h"
#include "sync/davclient.h"
#include "sync/davxml.h"
#include "sync/serverlisting.h"
#include "sync/syncerror.h"
#include "sync/syncmerge.h"
#include "sync/vcardpatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <optional>
#include <vector>

using syncmerge::FieldConflict;

namespace syncengine {

namespace {

// How many times retry re-fetches and resends one change that keeps getting 412 or 404 before it
// stops the sync with an error.
constexpr int MaxPreconditionRetries = 3;

// A card of the file as read, or one added in this run at an index from m_originalCount on.
// deleted drops it and changed renumbers it when the file is written. claimed marks that a synced
// entry or server contact already owns it, so no second one is matched to it.
struct LocalCard
{
    CardRecord record;
    bool deleted = false;
    bool changed = false;
    bool claimed = false; // paired with a server contact in this sync
};

// A contact as the server gave it. card stays empty when its body does not read as a card, and
// such a contact is never merged.
struct ServerContact
{
    QByteArray etag;
    QByteArray body;
    std::optional<CardRecord> card;
};

// A change to send: a PUT (with its card's place here) or a DELETE.
struct Change
{
    bool remove = false;
    QString href;
    QByteArray etag; // If-Match; empty with If-None-Match: *
    QByteArray body;
    // Index into m_local of the card a PUT carries, -1 for a DELETE; retry merges into this card
    // again.
    qsizetype local = -1;
    CardFieldTexts base; // the texts both sides have once it is done
    // The base retry merges with after a refusal: the synced texts, or nothing for a contact new
    // on both sides.
    std::optional<CardFieldTexts> mergeBase;
    QString uid;
};

// Gives the same key joinedNames gives a record, so stored texts can be looked up in m_byKey; the
// texts are first put into an empty record.
QByteArray keyOf(const CardFieldTexts& texts)
{
    return joinedNames(syncmerge::withTexts(CardRecord(), texts));
}

QString fieldList(const QList<FieldConflict>& conflicts)
{
    QStringList names;
    for (const FieldConflict& conflict : conflicts)
        names.append(QStringLiteral("«%1»").arg(fieldCaption(conflict.field)));
    return names.join(QStringLiteral(", "));
}

// One sync, used once: run calls the steps in a fixed order, and the members fill up from reading
// through planning to sending.
class Run
{
public:
    Run(CardFile& file, DavClient& client, const QUrl& collection, JobProgress* progress)
        : m_file(file), m_client(client), m_collection(collection), m_progress(progress)
    {
        m_summary.server = DavClient::serverName(collection);
    }

    SyncSummary run();

private:
    [[noreturn]] void serverFailure(int status, const QString& what) const;
    [[noreturn]] void malformed() const;
    QString pathOf(const QString& href) const;
    QUrl urlOf(const QString& path) const;

    void readCardFile();
    void listServer();
    void fetch(const QStringList& hrefs);
    std::optional<ServerContact> fetchOne(const QString& href);
    void plan();
    void planEntry(const SyncedCard& entry, qsizetype local);
    void planNewContact(const QString& href, const ServerContact& contact);
    void planNewCard(qsizetype local);
    bool canHold(const CardRecord& card, const QString& href, qsizetype except = -1);
    qsizetype addLocal(const CardRecord& card);
    void setLocal(qsizetype index, const CardFieldTexts& texts);
    void keepConflicts(const CardFieldTexts& winner, const QList<FieldConflict>& conflicts);
    void putMerged(const QString& href, const ServerContact& server, qsizetype local,
                   const std::optional<CardFieldTexts>& base);
    void sendChanges();
    void retry(Change change, int status);
    void recordDone(const Change& change, const QByteArray& etag);
    void ensureFileUnchanged();
    void writeConflicts();
    void writeCardFile();

    CardFile& m_file;
    DavClient& m_client;
    QUrl m_collection;
    JobProgress* m_progress;
    SyncSummary m_summary;

    CardFileStamp m_stamp;
    std::vector<LocalCard> m_local;
    // Cards with a smaller index came from the file; the ones after it are contacts added during
    // this run.
    qsizetype m_originalCount = 0;
    // Maps joined names to a card index. With duplicate names the later card wins, because
    // readCardFile fills the map in file order.
    QHash<QByteArray, qsizetype> m_byKey;

    SyncState m_old;
    QHash<QString, qsizetype> m_oldByHref;
    QString m_token;
    bool m_full = false;
    // Keyed by the path pathOf makes of each href, the same form in which hrefs are stored in the
    // state.
    QHash<QString, ServerContact> m_fetched;
    QSet<QString> m_gone;
    QSet<QString> m_listed; // a full listing's hrefs

    QList<Change> m_changes;
    SyncState m_new;
    QSet<QString> m_handled; // hrefs with an entry or a change in the new state
    QByteArray m_conflicts;  // vCards of the values that did not win
};

void Run::serverFailure(int status, const QString& what) const
{
    throw statusError(m_collection, what, status);
}

void Run::malformed() const
{
    throw malformedAnswerError(m_collection);
}

QString Run::pathOf(const QString& href) const
{
    // Brings every href to one form, the encoded path. With a collection at /dav/book/, both
    // "a.vcf" and "/dav/book/a.vcf" become "/dav/book/a.vcf", so hashes keyed by href treat them
    // as equal.
    return m_collection.resolved(QUrl(href)).path(QUrl::FullyEncoded);
}

QUrl Run::urlOf(const QString& path) const
{
    return m_collection.resolved(QUrl::fromEncoded(path.toUtf8()));
}

void Run::readCardFile()
{
    // A read-only file is refused before any request, so nothing is changed on the server that
    // could not be written here.
    if (m_file.isReadOnly())
        throw SyncError(SyncError::Kind::File,
                        QStringLiteral("файл визиток \"%1\" открыт только для чтения; "
                                       "синхронизация не выполнена")
                            .arg(m_file.fileName()));
    // Taken before reading; ensureFileUnchanged compares against it later and stops if another
    // program wrote the file meanwhile.
    m_stamp = m_file.stamp();
    m_file.forEachRecord([this](qint64, const CardRecord& record) {
        m_local.push_back({record});
        return true;
    });
    m_originalCount = qsizetype(m_local.size());
    // As the list shows it: the last card of a name is the one the name leads to.
    for (qsizetype i = 0; i < m_originalCount; ++i)
        m_byKey.insert(joinedNames(m_local[std::size_t(i)].record), i);
}

void Run::listServer()
{
    for (qsizetype i = 0; i < m_old.cards.size(); ++i)
        m_oldByHref.insert(m_old.cards[i].href, i);
    const ServerListing listing =
        serverlisting::list(m_client, m_collection, m_old.token, m_old.byPropfind);
    m_full = listing.full;
    m_token = listing.syncToken;
    m_new.byPropfind = listing.byPropfind;
    QStringList toFetch;
    for (const davxml::Resource& resource : listing.resources) {
        const QString path = pathOf(resource.href);
        // A 404 member is taken as deleted on the server.
        if (resource.status == 404) {
            m_gone.insert(path);
            continue;
        }
        const davxml::Property* etag = resource.property(davxml::DavNs, QStringLiteral("getetag"));
        const QByteArray tag = etag ? etag->text.trimmed().toUtf8() : QByteArray();
        m_listed.insert(path);
        const auto known = m_oldByHref.constFind(path);
        // A contact whose ETag equals the stored one is not fetched; a missing ETag always
        // fetches.
        if (known != m_oldByHref.cend() && !tag.isEmpty() && m_old.cards[*known].etag == tag)
            continue; // our own last change, or nothing new
        toFetch.append(path);
    }
    // Only a full listing proves absence: a synced href it lacks was deleted there. An incremental
    // listing names its deletions itself.
    if (m_full)
        for (const SyncedCard& card : std::as_const(m_old.cards))
            if (!m_listed.contains(card.href))
                m_gone.insert(card.href);
    fetch(toFetch);
}

void Run::fetch(const QStringList& hrefs)
{
    QList<DavRequest> requests;
    QList<QStringList> batches;
    // Splits the hrefs into batches of MultigetBatch, one REPORT each against the collection.
    // batches keeps each batch's hrefs so its answer can be checked against them.
    for (qsizetype at = 0; at < hrefs.size(); at += MultigetBatch) {
        const QStringList batch = hrefs.mid(at, MultigetBatch);
        batches.append(batch);
        requests.append(DavRequest::make("REPORT", m_collection, davxml::multigetBody(batch),
                                         "application/xml; charset=utf-8", "1"));
        requests.last().timeoutMs = DavClient::ListingTimeoutMs;
    }
    const QList<DavResponse> responses =
        m_client.sendAll(requests, 2, m_progress, 0, requests.size());
    // Response b is read as the answer to batch b. A batch answered with anything but 207, or with
    // a body that does not parse, stops the whole sync.
    for (qsizetype b = 0; b < responses.size(); ++b) {
        if (responses[b].status != 207)
            serverFailure(responses[b].status, QStringLiteral("получение контактов"));
        const std::optional<davxml::MultiStatus> answer =
            davxml::parseMultiStatus(responses[b].body);
        if (!answer)
            malformed();
        for (const davxml::Resource& resource : answer->resources) {
            const QString path = pathOf(resource.href);
            const davxml::Property* data =
                resource.property(davxml::CardDavNs, QStringLiteral("address-data"));
            const davxml::Property* etag =
                resource.property(davxml::DavNs, QStringLiteral("getetag"));
            // A member with 404 or without address-data is taken as deleted, not as an error.
            if (resource.status == 404 || !data) {
                m_gone.insert(path);
                continue;
            }
            ServerContact contact;
            contact.etag = etag ? etag->text.trimmed().toUtf8() : QByteArray();
            contact.body = data->text.toUtf8();
            contact.card = syncmerge::cardOfBody(contact.body);
            m_fetched.insert(path, std::move(contact));
        }
        // Asked for but not answered: gone meanwhile.
        for (const QString& href : batches[b])
            if (!m_fetched.contains(href))
                m_gone.insert(href);
    }
}

std::optional<ServerContact> Run::fetchOne(const QString& href)
{
    const DavResponse response = m_client.send(DavRequest::make("GET", urlOf(href)));
    // Used only by retry: 404 and 410 mean the contact is gone, and any other status besides 200
    // stops the sync.
    if (response.status == 404 || response.status == 410)
        return std::nullopt;
    if (response.status != 200)
        serverFailure(response.status, QStringLiteral("получение контакта"));
    ServerContact contact{response.etag, response.body, syncmerge::cardOfBody(response.body)};
    return contact;
}

// Whether a server card may become a card here. It needs a surname text, and a name that no other
// live card has; except may name the card it would replace. When it may not, the href goes to the
// left list with the reason and is marked handled, so plan does not take it up again.
bool Run::canHold(const CardRecord& card, const QString& href, qsizetype except)
{
    const CardFieldTexts texts = vcardpatch::textsOf(card);
    QString reason;
    if (card.text(CardField::Surname).trimmed().isEmpty())
        reason = QStringLiteral("нет ни фамилии, ни имени, ни организации, по которым визитку "
                                "можно показать в списке");
    else if (const auto other = m_byKey.constFind(joinedNames(card));
             other != m_byKey.cend() && *other != except && !m_local[std::size_t(*other)].deleted)
        reason = QStringLiteral("в файле уже есть визитка с такими фамилией и именем");
    if (reason.isEmpty())
        return true;
    m_new.left.append({href, syncmerge::displayName(texts), reason});
    m_handled.insert(href);
    return false;
}

// Appends a server card as changed and claimed, and points its name at it, so later name checks in
// this run see it.
qsizetype Run::addLocal(const CardRecord& card)
{
    const qsizetype index = qsizetype(m_local.size());
    m_local.push_back({card, false, true, true});
    m_byKey.insert(joinedNames(card), index);
    ++m_summary.received;
    return index;
}

// Counts a receipt only when the texts really change. A changed name moves the m_byKey entry, so
// lookups follow the card.
void Run::setLocal(qsizetype index, const CardFieldTexts& texts)
{
    LocalCard& local = m_local[std::size_t(index)];
    if (vcardpatch::textsOf(local.record) == texts)
        return;
    const QByteArray oldKey = joinedNames(local.record);
    local.record = syncmerge::withTexts(local.record, texts);
    local.changed = true;
    const QByteArray newKey = joinedNames(local.record);
    if (newKey != oldKey) {
        m_byKey.remove(oldKey);
        m_byKey.insert(newKey, index);
    }
    ++m_summary.received;
}

// The conflicts vCard is the winner with each conflicting field set back to the value that lost. A
// winner with phone A and a lost phone B gives the same card with phone B.
void Run::keepConflicts(const CardFieldTexts& winner, const QList<FieldConflict>& conflicts)
{
    if (conflicts.isEmpty())
        return;
    CardFieldTexts other = winner;
    for (const FieldConflict& conflict : conflicts)
        fieldText(other, conflict.field) = conflict.lost;
    m_conflicts += writeVCard(syncmerge::withTexts(CardRecord(), other));
    m_summary.conflicts.append(syncmerge::displayName(winner) + QStringLiteral(": ") +
                               fieldList(conflicts));
}

// Merges a server contact with the local card, changes the card here when the merge does,
// and sends the merge when it differs from the server's.
void Run::putMerged(const QString& href, const ServerContact& server, qsizetype local,
                    const std::optional<CardFieldTexts>& base)
{
    const CardFieldTexts serverTexts = vcardpatch::textsOf(*server.card);
    const CardFieldTexts localTexts = vcardpatch::textsOf(m_local[std::size_t(local)].record);
    QList<FieldConflict> conflicts;
    CardFieldTexts result = syncmerge::merged(base, localTexts, serverTexts, conflicts);
    // A name the file already has for another card stays as it is here.
    if (keyOf(result) != keyOf(localTexts)) {
        const auto other = m_byKey.constFind(keyOf(result));
        if (other != m_byKey.cend() && *other != local) {
            for (CardField field : {CardField::Surname, CardField::GivenNames})
                if (fieldText(result, field) != fieldText(localTexts, field)) {
                    conflicts.append({field, fieldText(result, field)});
                    fieldText(result, field) = fieldText(localTexts, field);
                }
        }
    }
    keepConflicts(result, conflicts);
    setLocal(local, result);
    m_local[std::size_t(local)].claimed = true;
    m_handled.insert(href);
    const QString uid = vcardpatch::uidOf(server.body);
    // Nothing is sent when the merge equals the server's texts: the state takes the server's ETag
    // and body as they are.
    if (result == serverTexts) {
        m_new.cards.append({uid, href, server.etag, result, server.body});
        return;
    }
    const CardRecord card = m_local[std::size_t(local)].record;
    // Otherwise the server's body is patched with the merged card and sent with If-Match on the
    // ETag just seen, so a change there meanwhile is refused with 412.
    m_changes.append({false, href, server.etag, vcardpatch::patched(server.body, serverTexts, card),
                      local, result, base, uid});
}

// Decides one synced entry from three facts: its card here (local is -1 when it was deleted here),
// whether it was fetched as changed there, and whether it is gone there. An edit on either side
// wins over a deletion on the other. When both sides changed, the fields are merged.
void Run::planEntry(const SyncedCard& entry, qsizetype local)
{
    const QString& href = entry.href;
    const auto fetched = m_fetched.constFind(href);
    const bool changedThere = fetched != m_fetched.cend();
    const bool goneThere = !changedThere && m_gone.contains(href);
    m_handled.insert(href);
    if (local >= 0) {
        m_local[std::size_t(local)].claimed = true;
        const CardRecord& card = m_local[std::size_t(local)].record;
        // Changed here means the card's texts differ from the texts both sides had after the last
        // sync.
        const bool changedHere = vcardpatch::textsOf(card) != entry.base;
        if (changedThere) {
            if (fetched->card)
                putMerged(href, *fetched, local, entry.base);
            else // a body we cannot read: ours wins, sent as a whole card
                m_changes.append({false, href, fetched->etag, writeVCard(card), local,
                                  vcardpatch::textsOf(card), entry.base, entry.uid});
        } else if (goneThere) {
            if (!changedHere) {
                m_local[std::size_t(local)].deleted = true;
                ++m_summary.deletedHere;
            } else { // an edit wins over a deletion: the contact comes back, as it was there
                // An empty ETag makes the PUT carry If-None-Match: *, which recreates the contact
                // from the stored body.
                m_changes.append({false, href, QByteArray(),
                                  vcardpatch::patched(entry.body, entry.base, card), local,
                                  vcardpatch::textsOf(card), entry.base, entry.uid});
            }
        } else if (changedHere) {
            // Changed only here: the stored server body is patched with the card's texts, and
            // If-Match on the stored ETag guards against an unseen change there.
            m_changes.append({false, href, entry.etag,
                              vcardpatch::patched(entry.body, entry.base, card), local,
                              vcardpatch::textsOf(card), entry.base, entry.uid});
        } else {
            m_new.cards.append(entry);
        }
        return;
    }
    // Deleted here.
    if (changedThere) { // an edit there wins: the card comes back here
        if (fetched->card && canHold(*fetched->card, href)) {
            addLocal(*fetched->card);
            m_new.cards.append({vcardpatch::uidOf(fetched->body), href, fetched->etag,
                                vcardpatch::textsOf(*fetched->card), fetched->body});
        }
    } else if (!goneThere) {
        // Unchanged there and deleted here: a DELETE is sent with the stored ETag. When the
        // contact is gone on both sides, nothing is sent and the entry is dropped.
        Change change;
        change.remove = true;
        change.href = href;
        change.etag = entry.etag;
        change.base = entry.base;
        change.mergeBase = entry.base;
        change.uid = entry.uid;
        m_changes.append(change);
    }
}

// Handles a server contact that no synced entry claims. An unreadable one is left on the server.
// One whose names match an unclaimed card here is merged with it without a base. Any other is
// added as a new card if canHold allows.
void Run::planNewContact(const QString& href, const ServerContact& contact)
{
    if (!contact.card) {
        m_new.left.append({href, href, QStringLiteral("контакт не удалось прочитать")});
        m_handled.insert(href);
        return;
    }
    const auto same = m_byKey.constFind(joinedNames(*contact.card));
    if (same != m_byKey.cend() && !m_local[std::size_t(*same)].claimed &&
        !m_local[std::size_t(*same)].deleted) {
        // The same card on both sides without a common base: merged field by field.
        putMerged(href, contact, *same, std::nullopt);
        return;
    }
    if (!canHold(*contact.card, href))
        return;
    addLocal(*contact.card);
    m_handled.insert(href);
    m_new.cards.append({vcardpatch::uidOf(contact.body), href, contact.etag,
                        vcardpatch::textsOf(*contact.card), contact.body});
}

// Sends a card the server never had, under a name taken from its UID. A UID "urn:uuid:X" becomes
// "X.vcf", percent-encoded and appended to the collection path. The empty ETag makes the PUT be
// refused rather than overwrite a contact already at that path.
void Run::planNewCard(qsizetype local)
{
    LocalCard& card = m_local[std::size_t(local)];
    card.claimed = true;
    const QByteArray body = writeVCard(card.record);
    const QString uid = vcardpatch::uidOf(body);
    const QString name = uid.mid(uid.lastIndexOf(QLatin1Char(':')) + 1) + QStringLiteral(".vcf");
    QString path = m_collection.path(QUrl::FullyEncoded);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    path += QString::fromLatin1(QUrl::toPercentEncoding(name));
    m_changes.append({false, path, QByteArray(), body, local, vcardpatch::textsOf(card.record),
                      std::nullopt, uid});
}

void Run::plan()
{
    m_new.collection = m_collection.toString();
    // Where each synced card is here now: by its names, else a card renamed here (same other
    // fields, names no synced card has).
    std::vector<qsizetype> places(std::size_t(m_old.cards.size()), -1);
    // Pass one: each synced entry takes the unclaimed card that has its base names.
    QSet<QByteArray> syncedKeys;
    for (qsizetype i = 0; i < m_old.cards.size(); ++i) {
        const QByteArray key = keyOf(m_old.cards[i].base);
        syncedKeys.insert(key);
        const auto found = m_byKey.constFind(key);
        if (found != m_byKey.cend() && !m_local[std::size_t(*found)].claimed) {
            places[std::size_t(i)] = *found;
            m_local[std::size_t(*found)].claimed = true;
        }
    }
    // Pass two handles entries still without a card. A card renamed here counts as theirs when
    // every other field equals the base once its names are replaced by the base names. Cards whose
    // names a synced entry has, or whose name leads to a later card, are skipped.
    for (qsizetype i = 0; i < m_old.cards.size(); ++i) {
        if (places[std::size_t(i)] >= 0)
            continue;
        const CardFieldTexts& base = m_old.cards[i].base;
        for (qsizetype l = 0; l < m_originalCount; ++l) {
            const LocalCard& card = m_local[std::size_t(l)];
            if (card.claimed || syncedKeys.contains(joinedNames(card.record)) ||
                m_byKey.value(joinedNames(card.record)) != l)
                continue;
            CardFieldTexts texts = vcardpatch::textsOf(card.record);
            fieldText(texts, CardField::Surname) = fieldText(base, CardField::Surname);
            fieldText(texts, CardField::GivenNames) = fieldText(base, CardField::GivenNames);
            if (texts == base) {
                places[std::size_t(i)] = l;
                m_local[std::size_t(l)].claimed = true;
                break;
            }
        }
    }
    // claimed only kept two entries off one card during placement. It is cleared so planEntry and
    // the later steps claim cards anew.
    for (LocalCard& card : m_local)
        card.claimed = false;
    for (qsizetype i = 0; i < m_old.cards.size(); ++i)
        planEntry(m_old.cards[i], places[std::size_t(i)]);
    // Runs after every entry is planned, so a fetched contact still unhandled here has no synced
    // entry and is new to this file.
    for (auto it = m_fetched.cbegin(); it != m_fetched.cend(); ++it)
        if (!m_handled.contains(it.key()))
            planNewContact(it.key(), it.value());
    // Contacts left on the server before and not seen again stay listed.
    for (const LeftOnServer& left : std::as_const(m_old.left))
        if (!m_handled.contains(left.href) && !m_gone.contains(left.href) &&
            (!m_full || m_listed.contains(left.href)))
            m_new.left.append(left);
    // Cards still unclaimed are new here and go to the server. Only original cards that lead their
    // name and have a surname are sent; cards added from the server in this run are not sent back.
    for (qsizetype l = 0; l < m_originalCount; ++l) {
        const LocalCard& card = m_local[std::size_t(l)];
        if (!card.claimed && !card.deleted && m_byKey.value(joinedNames(card.record)) == l &&
            !card.record.text(CardField::Surname).trimmed().isEmpty())
            planNewCard(l);
    }
}

// The state entry takes the ETag from the PUT's answer and the texts the change recorded as
// shared.
void Run::recordDone(const Change& change, const QByteArray& etag)
{
    if (change.remove) {
        ++m_summary.deletedOnServer;
        return;
    }
    ++m_summary.sent;
    m_new.cards.append({change.uid, change.href, etag, change.base, change.body});
}

// Resolves a change refused with 412 or 404, within MaxPreconditionRetries attempts. A DELETE that
// finds the contact gone is done, and one that finds it changed brings the card back here. A PUT
// whose contact vanished is recreated. Otherwise the current contact is fetched and merged again
// with mergeBase, and the new change replaces the old one.
void Run::retry(Change change, int status)
{
    for (int attempt = 0;; ++attempt) {
        if (attempt >= MaxPreconditionRetries)
            serverFailure(status, QStringLiteral("контакт меняется другим клиентом"));
        const bool putNew = !change.remove && change.etag.isEmpty();
        if (status == 404 && change.remove)
            return; // already gone there
        if (status == 404 && !putNew) {
            change.etag.clear(); // gone there meanwhile: an edit here brings it back
        } else {
            const std::optional<ServerContact> server = fetchOne(change.href);
            if (!server) {
                if (change.remove)
                    return;
                change.etag.clear();
            } else if (change.remove) {
                // Changed there meanwhile: the edit wins, the card comes back here.
                if (server->card && canHold(*server->card, change.href)) {
                    addLocal(*server->card);
                    m_new.cards.append({vcardpatch::uidOf(server->body), change.href, server->etag,
                                        vcardpatch::textsOf(*server->card), server->body});
                }
                return;
            } else if (server->card) {
                // putMerged appends to m_changes, which sendChanges emptied, so an added element
                // is exactly this change's new form. If none was added, the merge matches the
                // server and putMerged has recorded the entry itself.
                const qsizetype before = m_changes.size();
                putMerged(change.href, *server, change.local, change.mergeBase);
                if (m_changes.size() == before)
                    return; // the server already has it
                change = m_changes.takeLast();
            } else {
                // An unreadable body is overwritten by ours under its new ETag.
                change.etag = server->etag;
            }
        }
        DavRequest request =
            DavRequest::make("PUT", urlOf(change.href), change.body, "text/vcard; charset=utf-8");
        request.ifMatch = change.etag.isEmpty() ? QByteArray("*") : change.etag;
        request.ifNoneMatch = change.etag.isEmpty();
        const DavResponse response = m_client.send(request);
        if (response.status >= 200 && response.status < 300) {
            recordDone(change, response.etag);
            return;
        }
        if (response.status != 412 && response.status != 404)
            serverFailure(response.status, QStringLiteral("запись контакта"));
        status = response.status;
    }
}

// Sends every planned change as one batch, then handles the refused ones one by one. A change
// without an ETag carries If-None-Match: *; the others carry If-Match with the ETag they were
// planned against.
void Run::sendChanges()
{
    QList<DavRequest> requests;
    requests.reserve(m_changes.size());
    for (const Change& change : std::as_const(m_changes)) {
        DavRequest request = DavRequest::make(
            change.remove ? QByteArray("DELETE") : QByteArray("PUT"), urlOf(change.href));
        if (!change.remove) {
            request.body = change.body;
            request.contentType = "text/vcard; charset=utf-8";
        }
        request.ifMatch = change.etag.isEmpty() ? QByteArray("*") : change.etag;
        request.ifNoneMatch = change.etag.isEmpty();
        requests.append(request);
    }
    // m_changes is emptied before the retries, which read it as the place where putMerged puts a
    // re-merged change.
    const QList<Change> changes = std::exchange(m_changes, {});
    const QList<DavResponse> responses =
        m_client.sendAll(requests, ParallelRequests, m_progress, 0, requests.size());
    QList<std::pair<Change, int>> retries;
    // Answers are paired with changes by index. Any other failure throws at once, before the
    // queued retries run.
    for (qsizetype i = 0; i < responses.size(); ++i) {
        const int status = responses[i].status;
        if (status >= 200 && status < 300)
            recordDone(changes[i], responses[i].etag);
        else if (status == 412 || status == 404)
            retries.append({changes[i], status});
        else
            serverFailure(status, QStringLiteral("запись контакта"));
    }
    for (const auto& [change, status] : retries)
        retry(change, status);
}

// Stops the sync if the card file was replaced or its stamp differs from the one taken while
// reading, because the plan was made from that content.
void Run::ensureFileUnchanged()
{
    try {
        m_file.ensureNotReplaced();
    } catch (const CardFileError& error) {
        throw SyncError(SyncError::Kind::File, error.message());
    }
    if (m_file.stamp() != m_stamp)
        throw SyncError(SyncError::Kind::File,
                        QStringLiteral("файл визиток \"%1\" изменён другой программой во время "
                                       "синхронизации; синхронизация остановлена, файл не "
                                       "изменён")
                            .arg(m_file.fileName()));
}

// Appends the losing values to the conflicts file, keeping up to syncstate::MaxFileSize bytes of
// what is already there. The buffer is then cleared, so run's second call writes only the
// conflicts found by retries.
void Run::writeConflicts()
{
    if (m_conflicts.isEmpty())
        return;
    const QString name = conflictsFileName(m_file.fileName());
    m_summary.conflictsFile = name;
    QByteArray bytes;
    QFile existing(name);
    if (QFileInfo(name).isFile() && existing.open(QIODevice::ReadOnly))
        bytes = existing.read(syncstate::MaxFileSize);
    bytes += m_conflicts;
    m_conflicts.clear();
    syncstate::writeWholeFile(name, bytes);
}

// Rewrites the card file through an atomic replacement, only when a card was changed, added or
// deleted, and only after checking again that nothing else wrote it.
void Run::writeCardFile()
{
    bool touched = false;
    bool removed = false;
    for (const LocalCard& card : m_local) {
        touched = touched || card.changed || card.deleted;
        removed = removed || card.deleted;
    }
    if (!touched)
        return;
    ensureFileUnchanged();
    const QString name = m_file.fileName();
    try {
        fileio::AtomicFile out(name, fileio::AtomicFile::Links::Follow);
        cardfilemessages::require(out.open(m_file.permissions()), CardFileError::Code::WriteFailed,
                                  name);
        qint64 position = 0;
        for (const LocalCard& card : m_local) {
            if (card.deleted)
                continue;
            if (position >= CardFile::MaxRecords)
                throw cardfilemessages::error(CardFileError::Code::TooLarge, name, QString());
            // Example: five cards with none deleted and one appended keep the bytes of the
            // unchanged records, and only the new one is numbered, as position 5. With any card
            // deleted, every written card is numbered by its new position.
            CardRecord record = card.record;
            // Every card keeps its bytes; a new or changed one, and all after a deletion, are
            // numbered by their place as a deletion numbers them.
            if (card.changed || removed || position >= m_originalCount) {
                record.clearSpareBytes();
                record.setRecordNo(qint32(position));
            }
            cardfilemessages::require(out.write(record.bytes()), CardFileError::Code::WriteFailed,
                                      name);
            ++position;
        }
        m_file.commitReplacement(out);
    } catch (const CardFileError& error) {
        throw SyncError(SyncError::Kind::File, error.message());
    }
}

SyncSummary Run::run()
{
    readCardFile();
    m_old = syncstate::load(syncstate::fileNameFor(m_file.fileName()));
    // A state for another collection is dropped, so this sync lists from no token and treats every
    // card as new on both sides.
    if (m_old.collection != m_collection.toString())
        m_old = SyncState();
    listServer();
    plan();
    m_new.token = m_token;
    // Checked before any change is sent, so a file changed during listing stops the sync while the
    // server is still untouched.
    ensureFileUnchanged();
    // The values that lose go to their file before the server's are overwritten.
    writeConflicts();
    sendChanges();
    writeConflicts();
    writeCardFile();
    // The state is saved last, after the card file is written; an exception before this point
    // leaves the old state in place.
    syncstate::save(syncstate::fileNameFor(m_file.fileName()), m_new);
    m_summary.left = m_new.left;
    m_summary.requests = m_client.requestCount();
    return m_summary;
}

} // namespace

// The conflicts file sits beside the card file and is named from its base name: "dir/cards.dat"
// gives "dir/cards.conflicts.vcf".
QString conflictsFileName(const QString& cardFileName)
{
    const QFileInfo info(cardFileName);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".conflicts.vcf"));
}

SyncSummary sync(CardFile& file, DavClient& client, const QUrl& collection, JobProgress* progress)
{
    Run run(file, client, collection, progress);
    return run.run();
}

// Builds one line of counts, then a line for each conflicting card and a line for each contact
// left on the server with its reason.
QString summaryText(const SyncSummary& summary)
{
    QString text = QStringLiteral("Синхронизация с сервером «%1»: отправлено %2, получено %3, "
                                  "удалено здесь %4, удалено на сервере %5, конфликтов %6.")
                       .arg(summary.server)
                       .arg(summary.sent)
                       .arg(summary.received)
                       .arg(summary.deletedHere)
                       .arg(summary.deletedOnServer)
                       .arg(summary.conflicts.size());
    if (!summary.conflicts.isEmpty()) {
        text += QStringLiteral("\nКонфликты (оставлено значение из файла визиток, другое "
                               "сохранено в \"%1\"):")
                    .arg(summary.conflictsFile);
        for (const QString& conflict : summary.conflicts)
            text += QStringLiteral("\n  ") + conflict;
    }
    if (!summary.left.isEmpty()) {
        text +=
            QStringLiteral("\nОставлены на сервере без изменений: %1.").arg(summary.left.size());
        for (const LeftOnServer& left : summary.left)
            text += QStringLiteral("\n  %1: %2").arg(left.name, left.reason);
    }
    return text;
}

} // namespace syncengine
