#include "interchange/vcardreader.h"

#include "interchange/birthdate.h"
#include "interchange/koi8r.h"
#include "store/cp1251.h"

#include <QByteArray>
#include <QHash>
#include <QStringDecoder>

#include <optional>

namespace {

struct Property
{
    QString name;                       // upper case, group removed
    QHash<QString, QStringList> params; // upper-case names; bare 2.1 types go under TYPE
    QByteArray value;                   // as it stands in the file
};

bool startsWithNoCase(QByteArrayView line, QByteArrayView prefix)
{
    return line.size() >= prefix.size() &&
           line.first(prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0;
}

// Position of the first `wanted` outside double quotes, or -1.
qsizetype indexOutsideQuotes(QByteArrayView text, char wanted, qsizetype from = 0)
{
    bool quoted = false;
    for (qsizetype i = from; i < text.size(); ++i) {
        if (text[i] == '"')
            quoted = !quoted;
        else if (text[i] == wanted && !quoted)
            return i;
    }
    return -1;
}

bool isQuotedPrintableLine(QByteArrayView line)
{
    const qsizetype colon = indexOutsideQuotes(line, ':');
    const QByteArrayView head = colon < 0 ? line : line.first(colon);
    return head.toByteArray().toUpper().contains("QUOTED-PRINTABLE");
}

// Physical lines joined into logical ones: folding (a line that starts with a blank continues
// the one before) and the soft line breaks of quoted-printable values.
QList<QByteArray> logicalLines(QByteArrayView bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    QList<QByteArray> lines;
    bool version21 = false;
    bool softBreakPending = false;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        QByteArrayView raw = bytes.sliced(start, end - start);
        start = end + 1;
        if (raw.endsWith('\r'))
            raw.chop(1);
        const bool continues =
            !lines.isEmpty() && !raw.isEmpty() && (raw.front() == ' ' || raw.front() == '\t');
        if (softBreakPending) {
            lines.last().chop(1); // the "=" of the soft break
            lines.last().append(continues && !version21 ? raw.sliced(1) : raw);
        } else if (continues) {
            // 2.1 folds like mail headers and keeps the blank; 3.0 and 4.0 drop it.
            lines.last().append(version21 ? raw : raw.sliced(1));
        } else {
            if (startsWithNoCase(raw, "BEGIN:VCARD"))
                version21 = false;
            else if (startsWithNoCase(raw, "VERSION:"))
                version21 = raw.sliced(8).trimmed() == "2.1";
            lines.append(raw.toByteArray());
        }
        softBreakPending = lines.last().endsWith('=') && isQuotedPrintableLine(lines.last());
    }
    return lines;
}

QString unquoted(QByteArrayView text)
{
    QByteArrayView trimmed = text.trimmed();
    if (trimmed.size() >= 2 && trimmed.front() == '"' && trimmed.back() == '"')
        trimmed = trimmed.sliced(1, trimmed.size() - 2);
    return QString::fromUtf8(trimmed);
}

std::optional<Property> parseLine(QByteArrayView line)
{
    const qsizetype colon = indexOutsideQuotes(line, ':');
    if (colon <= 0)
        return std::nullopt;
    Property property;
    property.value = line.sliced(colon + 1).toByteArray();
    const QByteArrayView head = line.first(colon);
    qsizetype from = 0;
    bool first = true;
    while (from <= head.size()) {
        qsizetype semicolon = indexOutsideQuotes(head, ';', from);
        if (semicolon < 0)
            semicolon = head.size();
        const QByteArrayView part = head.sliced(from, semicolon - from);
        from = semicolon + 1;
        if (first) {
            first = false;
            QString name = QString::fromLatin1(part).trimmed().toUpper();
            if (const qsizetype dot = name.lastIndexOf(QLatin1Char('.')); dot >= 0)
                name = name.mid(dot + 1); // grouped: "item1.TEL"
            property.name = name;
            continue;
        }
        const qsizetype equals = part.indexOf('=');
        QString paramName = QStringLiteral("TYPE");
        QByteArrayView paramValue = part;
        if (equals >= 0) {
            paramName = QString::fromLatin1(part.first(equals)).trimmed().toUpper();
            paramValue = part.sliced(equals + 1);
        }
        QStringList& values = property.params[paramName];
        for (const QString& one : unquoted(paramValue).split(QLatin1Char(',')))
            values.append(one.trimmed());
    }
    return property;
}

QString param(const Property& property, const QString& name)
{
    const QStringList values = property.params.value(name);
    return values.isEmpty() ? QString() : values.first();
}

bool hasParamValue(const Property& property, const QString& name, const QString& wanted)
{
    for (const QString& value : property.params.value(name))
        if (value.compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

QByteArray decodeQuotedPrintable(QByteArrayView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '=' && i + 2 < text.size()) {
            const int high = hexDigit(text[i + 1]);
            const int low = hexDigit(text[i + 2]);
            if (high >= 0 && low >= 0) {
                bytes.append(char(high * 16 + low));
                i += 2;
                continue;
            }
        }
        bytes.append(text[i]);
    }
    return bytes;
}

QString decodeUtf8OrWindows1251(const QByteArray& bytes, QStringList& notes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    notes.append(QStringLiteral("текст не в UTF-8 прочитан как Windows-1251"));
    return cp1251::decode(bytes);
}

QString decodeValue(const Property& property, QStringList& notes)
{
    QByteArray bytes = property.value;
    const QString encoding = param(property, QStringLiteral("ENCODING")).toUpper();
    if (encoding == QStringLiteral("QUOTED-PRINTABLE") ||
        hasParamValue(property, QStringLiteral("TYPE"), QStringLiteral("QUOTED-PRINTABLE")))
        bytes = decodeQuotedPrintable(bytes);
    else if (encoding == QStringLiteral("BASE64") || encoding == QStringLiteral("B"))
        bytes = QByteArray::fromBase64(bytes);
    const QString charset = param(property, QStringLiteral("CHARSET")).toLower();
    if (charset == QStringLiteral("windows-1251") || charset == QStringLiteral("cp1251") ||
        charset == QStringLiteral("x-cp1251"))
        return cp1251::decode(bytes);
    if (charset == QStringLiteral("koi8-r") || charset == QStringLiteral("koi8r"))
        return koi8r::decode(bytes);
    if (!charset.isEmpty() && charset != QStringLiteral("utf-8") &&
        charset != QStringLiteral("utf8") && charset != QStringLiteral("us-ascii"))
        notes.append(QStringLiteral("неизвестная кодировка «%1»").arg(charset));
    return decodeUtf8OrWindows1251(bytes, notes);
}

// Every line break the way the card file keeps it.
QString withStoredLineBreaks(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}

QString unescaped(QStringView text)
{
    QString plain;
    plain.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('\\') || i + 1 == text.size()) {
            plain.append(text[i]);
            continue;
        }
        const QChar next = text[++i];
        if (next == QLatin1Char('n') || next == QLatin1Char('N'))
            plain.append(QLatin1Char('\n'));
        else if (next == QLatin1Char(',') || next == QLatin1Char(';') ||
                 next == QLatin1Char('\\') || next == QLatin1Char(':'))
            plain.append(next);
        else
            plain.append(QLatin1Char('\\')).append(next);
    }
    return withStoredLineBreaks(plain);
}

// The components of a structured value (N, ADR, ORG), split at semicolons that are not escaped.
QStringList components(const QString& value)
{
    QStringList parts;
    qsizetype start = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == QLatin1Char('\\'))
            ++i;
        else if (value[i] == QLatin1Char(';')) {
            parts.append(unescaped(QStringView(value).sliced(start, i - start)));
            start = i + 1;
        }
    }
    parts.append(unescaped(QStringView(value).sliced(start)));
    return parts;
}

QString joinedNonEmpty(const QStringList& parts, const QString& separator)
{
    QStringList kept;
    for (const QString& part : parts)
        if (!part.trimmed().isEmpty())
            kept.append(part.trimmed());
    return kept.join(separator);
}

QString withoutScheme(QString value, const QString& scheme)
{
    if (value.startsWith(scheme, Qt::CaseInsensitive))
        value.remove(0, scheme.size());
    return value;
}

// Lower is preferred: 4.0's PREF=1 first, then 2.1's and 3.0's TYPE=PREF, then the rest.
int preference(const Property& property)
{
    bool ok = false;
    const int rank = param(property, QStringLiteral("PREF")).toInt(&ok);
    if (ok)
        return rank;
    return hasParamValue(property, QStringLiteral("TYPE"), QStringLiteral("PREF")) ? 100 : 101;
}

// Builds one card from the properties between BEGIN:VCARD and END:VCARD.
class ContactBuilder
{
public:
    void add(const Property& property)
    {
        const QString& name = property.name;
        if (name == QStringLiteral("PHOTO") || name == QStringLiteral("LOGO") ||
            name == QStringLiteral("SOUND") || name == QStringLiteral("KEY"))
            return; // binary, never a text of the card
        const QString value = decodeValue(property, m_contact.notes);
        if (name == QStringLiteral("N") && !m_name) {
            m_name = components(value);
        } else if (name == QStringLiteral("FN") && m_formattedName.isEmpty()) {
            m_formattedName = unescaped(value).trimmed();
        } else if (name == QStringLiteral("ORG")) {
            append(CardField::Organization, joinedNonEmpty(components(value), ", "));
        } else if (name == QStringLiteral("TITLE")) {
            append(CardField::Position, unescaped(value));
        } else if (name == QStringLiteral("TEL")) {
            append(CardField::Phone, withoutScheme(unescaped(value), QStringLiteral("tel:")));
        } else if (name == QStringLiteral("EMAIL")) {
            const QString address = withoutScheme(unescaped(value), QStringLiteral("mailto:"));
            if (!address.isEmpty())
                m_emails.append({preference(property), address});
        } else if (name == QStringLiteral("ADR")) {
            append(CardField::Address, joinedNonEmpty(components(value), ", "));
        } else if (name == QStringLiteral("BDAY") && m_birthDate.isEmpty()) {
            m_birthDate = hasParamValue(property, QStringLiteral("VALUE"), QStringLiteral("text"))
                              ? unescaped(value)
                              : birthDateFromVCard(unescaped(value));
        } else if (name == QStringLiteral("NOTE")) {
            append(CardField::Comments, unescaped(value));
        } else if (name.startsWith(QStringLiteral("X-KARDOLIA-"))) {
            for (int f = 0; f < cardformat::FieldCount; ++f)
                if (name == exactTextPropertyName(CardField(f)))
                    m_exact[std::size_t(f)] = unescaped(value);
        }
    }

    VCardContact finish()
    {
        setNames();
        fieldText(m_contact.fields, CardField::BirthDate) = m_birthDate;
        setEmail();
        for (int f = 0; f < cardformat::FieldCount; ++f)
            if (m_exact[std::size_t(f)])
                m_contact.fields[std::size_t(f)] = *m_exact[std::size_t(f)];
        m_contact.notes.removeDuplicates();
        return m_contact;
    }

private:
    // Several values of one field go on lines of their own.
    void append(CardField field, const QString& value)
    {
        if (value.isEmpty())
            return;
        QString& text = fieldText(m_contact.fields, field);
        if (!text.isEmpty())
            text += QStringLiteral("\r\n");
        text += value;
    }

    void setNames()
    {
        QString surname;
        QString givenNames;
        if (m_name && (!m_name->value(0).isEmpty() || !m_name->value(1).isEmpty())) {
            surname = m_name->value(0);
            givenNames = joinedNonEmpty({m_name->value(1), m_name->value(2)}, " ");
        } else if (!m_formattedName.isEmpty()) {
            // The card's own order: surname first, then the given names.
            const qsizetype blank = m_formattedName.indexOf(QLatin1Char(' '));
            surname = m_formattedName.left(blank < 0 ? m_formattedName.size() : blank);
            givenNames = blank < 0 ? QString() : m_formattedName.mid(blank + 1).trimmed();
            if (!m_exact[std::size_t(CardField::Surname)])
                m_contact.notes.append(QStringLiteral("фамилия и имя взяты из полного имени «%1»")
                                           .arg(m_formattedName));
        }
        fieldText(m_contact.fields, CardField::Surname) = surname;
        fieldText(m_contact.fields, CardField::GivenNames) = givenNames;
    }

    void setEmail()
    {
        if (m_emails.isEmpty())
            return;
        qsizetype best = 0;
        for (qsizetype i = 1; i < m_emails.size(); ++i)
            if (m_emails[i].first < m_emails[best].first)
                best = i;
        fieldText(m_contact.fields, CardField::EMail) = m_emails[best].second;
        QStringList others;
        for (qsizetype i = 0; i < m_emails.size(); ++i)
            if (i != best)
                others.append(m_emails[i].second);
        if (!others.isEmpty() && !m_exact[std::size_t(CardField::EMail)])
            m_contact.notes.append(
                QStringLiteral("другие адреса e-mail пропущены: %1").arg(others.join(", ")));
    }

    VCardContact m_contact;
    std::optional<QStringList> m_name;
    QString m_formattedName;
    QString m_birthDate;
    QList<std::pair<int, QString>> m_emails;
    std::array<std::optional<QString>, cardformat::FieldCount> m_exact;
};

} // namespace

VCardReadResult readVCards(QByteArrayView bytes)
{
    VCardReadResult result;
    std::optional<ContactBuilder> current;
    for (const QByteArray& line : logicalLines(bytes)) {
        const std::optional<Property> property = parseLine(line);
        if (!property)
            continue;
        const QString value = QString::fromLatin1(property->value).trimmed().toUpper();
        if (property->name == QStringLiteral("BEGIN") && value == QStringLiteral("VCARD")) {
            if (current) // an unfinished card: keep what it had
                result.contacts.append(current->finish());
            current.emplace();
            result.isVCard = true;
        } else if (property->name == QStringLiteral("END") && value == QStringLiteral("VCARD")) {
            if (current)
                result.contacts.append(current->finish());
            current.reset();
        } else if (current) {
            current->add(*property);
        }
    }
    if (current)
        result.contacts.append(current->finish());
    return result;
}
