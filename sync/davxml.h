#pragma once

// The WebDAV XML a CardDAV client sends and reads: request bodies, and a multistatus answer
// read into plain values. Reading is one linear pass of QXmlStreamReader over a body whose size
// the client has already bounded; anything that is not a well-formed multistatus is refused.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace davxml {

inline const QString DavNs = QStringLiteral("DAV:");
inline const QString CardDavNs = QStringLiteral("urn:ietf:params:xml:ns:carddav");

// One property of a resource as the server gave it.
struct Property
{
    QString text;           // its text, child elements left out (address-data, getetag, …)
    QStringList hrefs;      // the DAV:href elements inside it (principal, home set)
    QStringList childNames; // "namespace|name" of its child elements (resourcetype)
};

// One DAV:response: a resource, the status of the resource itself (404 in a sync report for
// one that is gone, 0 when the response had none) and its properties found (2xx propstat).
struct Resource
{
    QString href;
    int status = 0;
    QHash<QString, Property> properties; // by "namespace|name"
    const Property* property(const QString& ns, const QString& name) const;
};

struct MultiStatus
{
    QList<Resource> resources;
    QString syncToken;
};

// Nothing when `xml` is not a well-formed DAV:multistatus.
std::optional<MultiStatus> parseMultiStatus(const QByteArray& xml);

// A PROPFIND asking for the named properties, each "namespace|name".
QByteArray propfindBody(const QStringList& properties);
// A sync-collection report from `token` (empty for the first) asking for the ETags.
QByteArray syncCollectionBody(const QString& token);
// An addressbook-multiget of the cards at `hrefs`, asking for their ETags and bodies.
QByteArray multigetBody(const QStringList& hrefs);

} // namespace davxml
