/*
 * Finds address books on a CardDAV server through a chain of PROPFIND requests, each read as a
 * multistatus for hrefs or for resources typed as address books. addressBooks first asks the given
 * address about itself at depth 0, then looks for its current-user-principal (or the one behind
 * /.well-known/carddav), then that principal's addressbook-home-set (or the principal itself),
 * which it lists at depth 1. chosenAddressBook picks one book from that list.
 */
#include "sync/discovery.h"

#include "sync/davclient.h"
#include "sync/davxml.h"
#include "sync/syncerror.h"

#include <algorithm>
#include <optional>

namespace discovery {

namespace {

// The key is in the same "namespace|name" form that Property::childNames holds for the children of
// resourcetype.
const QString AddressBookType = davxml::CardDavNs + QStringLiteral("|addressbook");

// There are two modes. Given a status pointer, a non-207 answer returns nothing and the caller
// reads the status; without one, it throws statusError. A 207 that does not parse throws in both
// modes, so a caller without a status pointer always gets a value.
std::optional<davxml::MultiStatus> propfind(DavClient& client, const QUrl& url,
                                            const QStringList& properties, QByteArray depth,
                                            int* status = nullptr)
{
    const DavResponse response =
        client.send(DavRequest::make("PROPFIND", url, davxml::propfindBody(properties),
                                     "application/xml; charset=utf-8", depth));
    if (status)
        *status = response.status;
    if (response.status != 207) {
        if (status)
            return std::nullopt;
        throw statusError(url, QStringLiteral("поиск адресных книг"), response.status);
    }
    std::optional<davxml::MultiStatus> answer = davxml::parseMultiStatus(response.body);
    if (!answer)
        throw malformedAnswerError(url);
    return answer;
}

// The first href of a property of any resource in the answer.
QUrl hrefOf(const davxml::MultiStatus& answer, const QUrl& base, const QString& ns,
            const QString& name)
{
    // The first resource whose property holds an href wins. The href is resolved against the URL
    // that was asked, so "/principals/u/" becomes absolute; the result is an empty QUrl when there
    // is none.
    for (const davxml::Resource& resource : answer.resources)
        if (const davxml::Property* property = resource.property(ns, name);
            property && !property->hrefs.isEmpty())
            return base.resolved(QUrl(property->hrefs.first()));
    return {};
}

QList<AddressBook> booksIn(const davxml::MultiStatus& answer, const QUrl& base)
{
    QList<AddressBook> books;
    for (const davxml::Resource& resource : answer.resources) {
        const davxml::Property* type =
            resource.property(davxml::DavNs, QStringLiteral("resourcetype"));
        // Only resources whose resourcetype contains the CardDAV addressbook element are kept.
        if (!type || !type->childNames.contains(AddressBookType))
            continue;
        const QUrl url = base.resolved(QUrl(resource.href));
        const davxml::Property* name =
            resource.property(davxml::DavNs, QStringLiteral("displayname"));
        QString displayName = name ? name->text.trimmed() : QString();
        // Without a display name, the last path segment is used after trailing slashes are
        // stripped, so "/dav/books/main/" gives "main".
        if (displayName.isEmpty()) {
            QString path = url.path();
            while (path.endsWith(QLatin1Char('/')))
                path.chop(1);
            displayName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        }
        books.append({url, displayName});
    }
    // Sorting by URL string makes the order independent of the order the server answered in.
    std::sort(books.begin(), books.end(), [](const AddressBook& a, const AddressBook& b) {
        return a.url.toString() < b.url.toString();
    });
    return books;
}

} // namespace

QList<AddressBook> addressBooks(DavClient& client, const QUrl& address)
{
    // The address itself first, asking nothing of the user: a server that has no principal
    // for an anonymous user refuses a question about it.
    const QStringList itself{davxml::DavNs + QStringLiteral("|resourcetype"),
                             davxml::DavNs + QStringLiteral("|displayname")};
    int status = 0;
    // Depth 0 asks about the address alone. The status pointer makes a refusal return nothing
    // instead of throwing.
    std::optional<davxml::MultiStatus> answer = propfind(client, address, itself, "0", &status);
    // Only 401 stops the search here. Other refusals fall through to the principal lookup.
    if (status == 401)
        throw SyncError(SyncError::Kind::Server,
                        QStringLiteral("сервер «%1»: %2")
                            .arg(DavClient::serverName(address), httpStatusText(401)));
    // If the address is itself an address book, the search ends here without needing a principal.
    if (answer) {
        const QList<AddressBook> books = booksIn(*answer, address);
        if (!books.isEmpty())
            return books;
    }
    const QStringList first{davxml::DavNs + QStringLiteral("|current-user-principal")};
    // The same address is asked again, still with the status pointer, so a refusal gives an empty
    // principal rather than a throw.
    answer = propfind(client, address, first, "0", &status);
    QUrl principal =
        answer ? hrefOf(*answer, address, davxml::DavNs, QStringLiteral("current-user-principal"))
               : QUrl();
    if (principal.isEmpty()) {
        const QUrl wellKnown = address.resolved(QUrl(QStringLiteral("/.well-known/carddav")));
        answer = propfind(client, wellKnown, first, "0");
        principal =
            hrefOf(*answer, wellKnown, davxml::DavNs, QStringLiteral("current-user-principal"));
        if (principal.isEmpty())
            throw SyncError(SyncError::Kind::Server,
                            QStringLiteral("сервер «%1» не сообщил, где адресные книги "
                                           "пользователя")
                                .arg(DavClient::serverName(address)));
    }
    answer = propfind(client, principal,
                      {davxml::CardDavNs + QStringLiteral("|addressbook-home-set")}, "0");
    QUrl home =
        hrefOf(*answer, principal, davxml::CardDavNs, QStringLiteral("addressbook-home-set"));
    // A principal without a home set is listed directly, as the place where address books may
    // live.
    if (home.isEmpty())
        home = principal;
    // Depth 1 lists the home and its children. booksIn keeps only those typed as address books, so
    // the home is included only if it is one itself.
    answer = propfind(client, home,
                      {davxml::DavNs + QStringLiteral("|resourcetype"),
                       davxml::DavNs + QStringLiteral("|displayname")},
                      "1");
    return booksIn(*answer, home);
}

AddressBook chosenAddressBook(DavClient& client, const QUrl& address)
{
    // Any server failure in the search propagates from addressBooks as a SyncError.
    const QList<AddressBook> books = addressBooks(client, address);
    if (books.isEmpty())
        throw SyncError(SyncError::Kind::Server,
                        QStringLiteral("на сервере «%1» нет адресной книги")
                            .arg(DavClient::serverName(address)));
    if (books.size() == 1)
        return books.first();
    for (const AddressBook& book : books) {
        // The path and the name are matched together in lower case, so "/dav/u/default/ Contacts"
        // matches. Among several matches, the first in URL order wins.
        const QString text = (book.url.path() + QLatin1Char(' ') + book.displayName).toLower();
        if (text.contains(QStringLiteral("default")) || text.contains(QStringLiteral("основн")))
            return book;
    }
    return books.first();
}

} // namespace discovery
