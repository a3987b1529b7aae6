/*
 * Lists the member resources of a contact collection with their ETags: by a sync-collection REPORT
 * when the server accepts one, otherwise by a depth-1 PROPFIND. list tries the report from the
 * stored token, then from no token, then PROPFIND. Both routes parse the multistatus and pass it
 * through listingOf, which drops the collection itself and any sub-collections. The result's full,
 * byPropfind and syncToken fields show which route produced it.
 */
#include "sync/serverlisting.h"

#include "sync/davclient.h"
#include "sync/syncerror.h"

#include <optional>

namespace serverlisting {

namespace {

const QString ListingWhat = QStringLiteral("список контактов");

// Collections are recognised by a DAV:collection child in their resourcetype.
bool isCollection(const davxml::Resource& resource)
{
    const davxml::Property* type = resource.property(davxml::DavNs, QStringLiteral("resourcetype"));
    return type && type->childNames.contains(davxml::DavNs + QStringLiteral("|collection"));
}

// The listing of one answer, without the collection itself.
ServerListing listingOf(davxml::MultiStatus answer, const QUrl& collection)
{
    // Each href is resolved against the collection and compared in encoded form, so the entry for
    // the collection itself is dropped whether it was given as a relative or an absolute href.
    const QString collectionPath = collection.path(QUrl::FullyEncoded);
    ServerListing listing;
    listing.syncToken = answer.syncToken;
    listing.resources.reserve(answer.resources.size());
    // The answer is taken by value, so its resources are moved out rather than copied.
    for (davxml::Resource& resource : answer.resources)
        if (collection.resolved(QUrl(resource.href)).path(QUrl::FullyEncoded) != collectionPath &&
            !isCollection(resource))
            listing.resources.append(std::move(resource));
    return listing;
}

// The sync-collection report from `token`; nothing when the server refuses it.
std::optional<ServerListing> bySyncCollection(DavClient& client, const QUrl& collection,
                                              const QString& token)
{
    DavRequest request = DavRequest::make("REPORT", collection, davxml::syncCollectionBody(token),
                                          "application/xml; charset=utf-8", "1");
    // A listing can take far longer than TransferTimeoutMs before its first byte, so the longer
    // limit applies.
    request.timeoutMs = DavClient::ListingTimeoutMs;
    const DavResponse response = client.send(request);
    // Any other refusal of a token is taken as the token's: the report from no token follows.
    const bool tokenRefused = !token.isEmpty() && response.status >= 400 && response.status < 500 &&
                              response.status != 401 && response.status != 404;
    if (tokenRefused || refusesSyncCollection(response))
        return std::nullopt;
    if (response.status != 207)
        throw statusError(collection, ListingWhat, response.status);
    std::optional<davxml::MultiStatus> answer = davxml::parseMultiStatus(response.body);
    if (!answer)
        throw malformedAnswerError(collection);
    // A server that does not know the report may answer it as something else; without a
    // token the answer is no sync-collection listing.
    if (answer->syncToken.isEmpty())
        return std::nullopt;
    ServerListing listing = listingOf(std::move(*answer), collection);
    // Only a report from no token is complete. A report from a token holds changes only, with
    // removed cards as resources whose own status is 404.
    listing.full = token.isEmpty();
    return listing;
}

ServerListing byPropfind(DavClient& client, const QUrl& collection)
{
    DavRequest request =
        DavRequest::make("PROPFIND", collection,
                         davxml::propfindBody({davxml::DavNs + QStringLiteral("|resourcetype"),
                                               davxml::DavNs + QStringLiteral("|getetag")}),
                         "application/xml; charset=utf-8", "1");
    request.timeoutMs = DavClient::ListingTimeoutMs;
    const DavResponse response = client.send(request);
    if (response.status != 207)
        throw statusError(collection, ListingWhat, response.status);
    std::optional<davxml::MultiStatus> answer = davxml::parseMultiStatus(response.body);
    if (!answer)
        throw malformedAnswerError(collection);
    ServerListing listing = listingOf(std::move(*answer), collection);
    // A PROPFIND answer carries no usable token, so the listing is marked complete and
    // PROPFIND-made, with no token.
    listing.syncToken.clear();
    listing.full = true;
    listing.byPropfind = true;
    return listing;
}

} // namespace

// These statuses mean the server rejects or does not offer the report. Any other 4xx or 5xx counts
// only when the body mentions the valid-sync-token precondition from RFC 6578.
bool refusesSyncCollection(const DavResponse& response)
{
    switch (response.status) {
    case 400:
    case 403:
    case 405:
    case 409:
    case 412:
    case 415:
    case 422:
    case 501:
        return true;
    default:
        return response.status >= 400 && response.body.contains("valid-sync-token");
    }
}

// propfindOnly skips both report attempts.
ServerListing list(DavClient& client, const QUrl& collection, const QString& token,
                   bool propfindOnly)
{
    if (!propfindOnly) {
        if (std::optional<ServerListing> listing = bySyncCollection(client, collection, token))
            return std::move(*listing);
        // The token is no longer valid, or the report is not offered at all.
        if (!token.isEmpty())
            if (std::optional<ServerListing> listing =
                    bySyncCollection(client, collection, QString()))
                return std::move(*listing);
    }
    // Reached when propfindOnly is set or when both report attempts returned nothing.
    return byPropfind(client, collection);
}

} // namespace serverlisting
