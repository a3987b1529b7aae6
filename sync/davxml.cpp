/*
 * Builds WebDAV request bodies with QXmlStreamWriter and reads a multistatus answer into Resource
 * and Property values with QXmlStreamReader. Properties are keyed by "namespace|name" strings made
 * by keyOf, the same form that callers pass to propfindBody and that Resource::property looks up.
 * parseMultiStatus walks from the root to each response, propstat, prop and property, and each
 * reader function leaves the reader on the end of the element it was given. The whole answer fails
 * on a response without an href or on any XML error.
 */
#include "sync/davxml.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace davxml {

namespace {

// For example, ("DAV:", "getetag") gives "DAV:|getetag".
QString keyOf(QStringView ns, QStringView name)
{
    return ns.toString() + QLatin1Char('|') + name.toString();
}

// "HTTP/1.1 404 Not Found" → 404; 0 when it reads as no status.
int statusCode(const QString& line)
{
    // The second space-separated word is taken as the status. "HTTP/1.1 404 Not Found" gives 404,
    // while a single word or a second word that is not a number gives 0.
    const QStringList parts = line.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return parts.size() >= 2 ? parts[1].toInt() : 0;
}

// The check compares the namespace URI, not the prefix, so d:href and D:href match alike.
bool isDav(const QXmlStreamReader& xml, QLatin1StringView name)
{
    return xml.namespaceUri() == DavNs && xml.name() == name;
}

// Reads one property element, the reader on its start; leaves it on its end.
Property readProperty(QXmlStreamReader& xml)
{
    Property property;
    // depth counts the open elements, starting at 1 for the property itself. For
    // <resourcetype><collection/><c:addressbook/></resourcetype>, childNames gets both keys and
    // text gets only the whitespace between them.
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (depth == 1)
                property.childNames.append(keyOf(xml.namespaceUri(), xml.name()));
            // An href at any depth is collected, such as the one inside current-user-principal. It
            // does not raise depth, because readElementText has already consumed its end tag.
            if (isDav(xml, QLatin1StringView("href"))) {
                property.hrefs.append(xml.readElementText().trimmed());
                continue; // readElementText leaves the reader on the end of the href
            }
            ++depth;
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        } else if (token == QXmlStreamReader::Characters && depth == 1) {
            property.text += xml.text();
        }
    }
    return property;
}

// Reads one DAV:propstat; its properties count only with a 2xx status.
void readPropstat(QXmlStreamReader& xml, Resource& resource)
{
    // Properties are gathered locally first, because the status may follow the prop element. They
    // are added only on 2xx, so a 404 propstat for an absent displayname adds no empty entry.
    QHash<QString, Property> found;
    int status = 0;
    while (xml.readNextStartElement()) {
        if (isDav(xml, QLatin1StringView("prop"))) {
            while (xml.readNextStartElement())
                found.insert(keyOf(xml.namespaceUri(), xml.name()), readProperty(xml));
        } else if (isDav(xml, QLatin1StringView("status"))) {
            status = statusCode(xml.readElementText());
        } else {
            xml.skipCurrentElement();
        }
    }
    // Keys already present are overwritten, so a later 2xx propstat wins over an earlier one for
    // the same property.
    if (status >= 200 && status < 300)
        resource.properties.insert(found);
}

Resource readResponse(QXmlStreamReader& xml)
{
    Resource resource;
    // Unknown children of the response are skipped whole. A missing status leaves it at 0.
    while (xml.readNextStartElement()) {
        if (isDav(xml, QLatin1StringView("href")))
            resource.href = xml.readElementText().trimmed();
        else if (isDav(xml, QLatin1StringView("status")))
            resource.status = statusCode(xml.readElementText());
        else if (isDav(xml, QLatin1StringView("propstat")))
            readPropstat(xml, resource);
        else
            xml.skipCurrentElement();
    }
    return resource;
}

// The d and c prefixes are declared on the root, so every element below it shares them.
void startDocument(QXmlStreamWriter& xml, const QString& root, const QString& rootNs)
{
    xml.writeStartDocument();
    xml.writeNamespace(DavNs, QStringLiteral("d"));
    xml.writeNamespace(CardDavNs, QStringLiteral("c"));
    xml.writeStartElement(rootNs, root);
}

void writeProperties(QXmlStreamWriter& xml, const QStringList& properties)
{
    xml.writeStartElement(DavNs, QStringLiteral("prop"));
    for (const QString& property : properties) {
        // The key is split at the first '|'. "DAV:|getetag" becomes the namespace "DAV:" and the
        // name "getetag", because neither namespace in use contains '|'.
        const qsizetype bar = property.indexOf(QLatin1Char('|'));
        xml.writeEmptyElement(property.left(bar), property.mid(bar + 1));
    }
    xml.writeEndElement();
}

} // namespace

const Property* Resource::property(const QString& ns, const QString& name) const
{
    // The returned pointer points into the hash and stays valid only while this Resource's
    // properties are unchanged.
    const auto found = properties.constFind(keyOf(ns, name));
    return found == properties.cend() ? nullptr : &*found;
}

std::optional<MultiStatus> parseMultiStatus(const QByteArray& bytes)
{
    QXmlStreamReader xml(bytes);
    MultiStatus result;
    // The first element must be DAV:multistatus; any other root refuses the answer.
    if (!xml.readNextStartElement() || !isDav(xml, QLatin1StringView("multistatus")))
        return std::nullopt;
    while (xml.readNextStartElement()) {
        if (isDav(xml, QLatin1StringView("response"))) {
            Resource resource = readResponse(xml);
            // A response without an href refuses the whole answer rather than being dropped alone.
            if (resource.href.isEmpty())
                return std::nullopt;
            result.resources.append(std::move(resource));
        } else if (isDav(xml, QLatin1StringView("sync-token"))) {
            result.syncToken = xml.readElementText().trimmed();
        } else {
            xml.skipCurrentElement();
        }
    }
    // Whatever follows the root must be well-formed too.
    while (!xml.atEnd())
        xml.readNext();
    // The error flag also covers errors that ended the loops above early, since
    // readNextStartElement returns false on an error.
    if (xml.hasError())
        return std::nullopt;
    return result;
}

// The root is DAV:propfind, followed by one empty element for each requested property.
QByteArray propfindBody(const QStringList& properties)
{
    QByteArray body;
    QXmlStreamWriter xml(&body);
    startDocument(xml, QStringLiteral("propfind"), DavNs);
    writeProperties(xml, properties);
    xml.writeEndDocument();
    return body;
}

// An empty token writes an empty sync-token element, which asks for the first, full listing.
// sync-level 1 asks for the collection's direct members only.
QByteArray syncCollectionBody(const QString& token)
{
    QByteArray body;
    QXmlStreamWriter xml(&body);
    startDocument(xml, QStringLiteral("sync-collection"), DavNs);
    xml.writeTextElement(DavNs, QStringLiteral("sync-token"), token);
    xml.writeTextElement(DavNs, QStringLiteral("sync-level"), QStringLiteral("1"));
    // Only ETags are asked for; card bodies are fetched separately through multigetBody.
    writeProperties(xml, {DavNs + QStringLiteral("|getetag")});
    xml.writeEndDocument();
    return body;
}

QByteArray multigetBody(const QStringList& hrefs)
{
    QByteArray body;
    QXmlStreamWriter xml(&body);
    startDocument(xml, QStringLiteral("addressbook-multiget"), CardDavNs);
    // The two properties come first, then one DAV:href for each card, in the order given.
    writeProperties(
        xml, {DavNs + QStringLiteral("|getetag"), CardDavNs + QStringLiteral("|address-data")});
    for (const QString& href : hrefs)
        xml.writeTextElement(DavNs, QStringLiteral("href"), href);
    xml.writeEndDocument();
    return body;
}

} // namespace davxml
