/*
 * Splits a server's vCard body into raw logical lines, each tagged with its property name. patched
 * rebuilds the body from these lines: it drops the properties of changed card fields and puts in
 * their place the matching lines of writeVCard's output for the edited card. uidOf reads the UID
 * from the same raw lines, and textsOf gives a card's texts for comparison.
 */
#include "sync/vcardpatch.h"

#include "interchange/vcardwriter.h"

#include <QList>
#include <QSet>

namespace vcardpatch {

namespace {

// One logical line with its folds, as the raw bytes it was sent in (CR LF included).
struct RawLine
{
    QByteArray bytes;
    // "item1.TEL;TYPE=WORK:..." gives "TEL".
    QByteArray name; // upper case, group prefix dropped
};

QList<RawLine> rawLines(const QByteArray& body)
{
    QList<RawLine> lines;
    qsizetype start = 0;
    while (start < body.size()) {
        qsizetype end = start;
        // A line ends at LF not followed by a blank or tab (a fold).
        for (;;) {
            // In "NOTE:ab\r\n cd\r\nEND..." the LF after "ab" is followed by a blank, so the line
            // runs on past "cd\r\n".
            end = body.indexOf('\n', end);
            if (end < 0) {
                // A last line without LF takes the rest of the body.
                end = body.size();
                break;
            }
            ++end;
            if (end >= body.size() || (body[end] != ' ' && body[end] != '\t'))
                break;
        }
        RawLine line{body.mid(start, end - start), {}};
        qsizetype nameEnd = 0;
        // The name ends at the first ';' or ':', or at the line's end.
        while (nameEnd < line.bytes.size() && line.bytes[nameEnd] != ';' &&
               line.bytes[nameEnd] != ':' && line.bytes[nameEnd] != '\r' &&
               line.bytes[nameEnd] != '\n')
            ++nameEnd;
        QByteArray name = line.bytes.left(nameEnd).trimmed().toUpper();
        if (const qsizetype dot = name.indexOf('.'); dot >= 0)
            name = name.mid(dot + 1);
        line.name = name;
        lines.append(std::move(line));
        start = end;
    }
    return lines;
}

QList<QByteArray> propertiesOf(CardField field)
{
    switch (field) {
    case CardField::Organization:
        return {"ORG"};
    case CardField::Position:
        return {"TITLE"};
    case CardField::Phone:
        return {"TEL"};
    case CardField::BirthDate:
        return {"BDAY"};
    case CardField::EMail:
        return {"EMAIL"};
    case CardField::Surname:
    case CardField::GivenNames:
        // Both name fields map to N and FN, since both properties carry the name; a change to
        // either rewrites both.
        return {"N", "FN"};
    case CardField::Address:
        return {"ADR"};
    case CardField::Comments:
        return {"NOTE"};
    }
    return {};
}

QByteArray unfoldedValue(const QByteArray& raw)
{
    QByteArray line = raw;
    // Folds are removed before the value is taken after the first colon.
    line.replace("\r\n ", "").replace("\r\n\t", "").replace("\n ", "").replace("\n\t", "");
    const qsizetype colon = line.indexOf(':');
    return colon < 0 ? QByteArray() : line.mid(colon + 1).trimmed();
}

} // namespace

CardFieldTexts textsOf(const CardRecord& card)
{
    CardFieldTexts texts;
    for (int f = 0; f < cardformat::FieldCount; ++f)
        texts[std::size_t(f)] = card.text(CardField(f));
    return texts;
}

QString uidOf(const QByteArray& body)
{
    for (const RawLine& line : rawLines(body)) {
        if (line.name == "UID")
            return QString::fromUtf8(unfoldedValue(line.bytes));
        // The search stops at the first END, so only the first contact's UID is found.
        if (line.name == "END")
            break;
    }
    return {};
}

QByteArray patched(const QByteArray& body, const CardFieldTexts& before, const CardRecord& after)
{
    const QList<RawLine> serverLines = rawLines(body);
    qsizetype endAt = -1;
    for (qsizetype i = 0; i < serverLines.size(); ++i)
        if (serverLines[i].name == "END") {
            endAt = i;
            break;
        }
    // Without END there is no place to keep server lines, so our own vCard is used whole.
    if (endAt < 0)
        return writeVCard(after);

    QSet<QByteArray> replaced;
    for (int f = 0; f < cardformat::FieldCount; ++f) {
        const CardField field = CardField(f);
        // A field whose text is the same in both is left as the server wrote it.
        if (fieldText(before, field) == after.text(field))
            continue;
        for (const QByteArray& name : propertiesOf(field))
            replaced.insert(name);
        // The exact-text property of a changed field is replaced along with its standard ones.
        replaced.insert(exactTextPropertyName(field).toLatin1());
    }
    // No field changed: the body is returned byte for byte.
    if (replaced.isEmpty())
        return body;

    QByteArray out;
    out.reserve(body.size() + 256);
    // Every line of a replaced property is dropped, whatever its count.
    for (qsizetype i = 0; i < endAt; ++i)
        if (!replaced.contains(serverLines[i].name))
            out += serverLines[i].bytes;
    // Makes sure the last kept line is ended before new lines are appended.
    if (!out.endsWith('\n'))
        out += "\r\n";
    // The new lines as our own vCard of the card writes them. The exact-text properties of
    // fields left alone are not ours to add.
    for (const RawLine& line : rawLines(writeVCard(after)))
        if (replaced.contains(line.name))
            out += line.bytes;
    // END and anything after it are copied as the server sent them.
    for (qsizetype i = endAt; i < serverLines.size(); ++i)
        out += serverLines[i].bytes;
    return out;
}

} // namespace vcardpatch
