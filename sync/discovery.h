#pragma once

// Finding a user's address books from a server's address (RFC 6764 and RFC 6352): the address
// itself when it is an address book, else its current-user-principal, or the one behind
// /.well-known/carddav, then the principal's addressbook-home-set and the address books in it.

#include <QList>
#include <QString>
#include <QUrl>

class DavClient;

struct AddressBook
{
    QUrl url;
    QString displayName; // the path's last part when the server gives none
};

namespace discovery {

// The address books found, in the order of their addresses. Throws SyncError when the server
// fails or answers wrongly; an empty list when it has none.
QList<AddressBook> addressBooks(DavClient& client, const QUrl& address);

// The address book a sync with only a server's address uses: the only one, else the one whose
// address or name says "default" (or its Russian name), else the first. Throws SyncError when
// there is none.
AddressBook chosenAddressBook(DavClient& client, const QUrl& address);

} // namespace discovery
