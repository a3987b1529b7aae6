#include "interchange/vcardreader.h"

#include "interchange/birthdate.h"
#include "interchange/koi8r.h"
#include "store/cp1251.h"

#include <QByteArray>
#include <QDate>
#include <QLatin1StringView>
#include <QStringDecoder>

#include <unicode/ucnv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace {

// A card of a hostile file may repeat a property without end: what one card keeps is bounded.
// A field keeps more than any field of the card file holds, so a cut is still noticed.
constexpr qsizetype MaxFieldText = 4096;
constexpr qsizetype MaxNotes = 50;
constexpr qsizetype MaxNoteLength = 300;
constexpr qsizetype MaxEmails = 64;

// Input is read in blocks of this size.
constexpr qint64 BlockSize = 64 * 1024;

bool isAscii(QByteArrayView bytes)
{
    // Eight bytes at a time: any high bit among them is a byte beyond ASCII.
    qsizetype i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + i, sizeof word);
        if (word & 0x8080808080808080u)
            return false;
    }
    for (; i < bytes.size(); ++i)
        if (static_cast<unsigned char>(bytes[i]) >= 0x80)
            return false;
    return true;
}

char asciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// QByteArrayView::trimmed() without a library call: the same ASCII blanks off both ends.
QByteArrayView trimmedBytes(QByteArrayView bytes)
{
    const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    qsizetype begin = 0;
    qsizetype end = bytes.size();
    while (begin < end && blank(bytes[begin]))
        ++begin;
    while (end > begin && blank(bytes[end - 1]))
        --end;
    return bytes.sliced(begin, end - begin);
}

// `bytes` equal to the ASCII text `wanted`, ASCII letters of either case alike.
bool equalsNoCase(QByteArrayView bytes, QLatin1StringView wanted)
{
    if (bytes.size() != wanted.size())
        return false;
    for (qsizetype i = 0; i < bytes.size(); ++i)
        if (asciiUpper(bytes[i]) != asciiUpper(wanted[i].toLatin1()))
            return false;
    return true;
}

// A name as Latin-1 text, trimmed and upper-cased. Only needed for a name beyond ASCII, whose
// Unicode blanks and case mapping ASCII rules would not give.
QString unusualUpperName(QByteArrayView bytes)
{
    return QString::fromLatin1(bytes).trimmed().toUpper();
}

// One parameter as it stands in the line, looked at only when a rule asks for it.
struct RawParam
{
    QByteArrayView name; // as written; a bare 2.1 type has none and counts as TYPE
    QByteArrayView value;
    bool bare = false;
    bool ascii = false; // known to hold no byte beyond ASCII

    bool isNamed(QLatin1StringView upper) const
    {
        if (bare)
            return upper == QLatin1StringView("TYPE");
        if (ascii || isAscii(name))
            return equalsNoCase(trimmedBytes(name), upper);
        return unusualUpperName(name) == upper;
    }
};

// A property parsed in place: every view points into the logical line.
struct Property
{
    QByteArrayView name; // group removed; trimmed when ASCII
    bool asciiName = true;
    QString unusualName;          // upper case, for a name with bytes beyond ASCII
    std::vector<RawParam> params; // kept from line to line with its room
    // The parameters hold no byte beyond ASCII and no "Q": none can name QUOTED-PRINTABLE.
    bool plainParams = false;
    QByteArrayView value; // as it stands in the file

    bool is(QLatin1StringView upper) const
    {
        return asciiName ? equalsNoCase(name, upper) : unusualName == upper;
    }
    bool startsWith(QLatin1StringView upper) const
    {
        if (!asciiName)
            return unusualName.startsWith(upper);
        return name.size() >= upper.size() && equalsNoCase(name.first(upper.size()), upper);
    }
};

// `prefix` is ASCII: no other byte compares equal to one of its bytes in either case.
bool startsWithNoCase(QByteArrayView line, QLatin1StringView prefix)
{
    return line.size() >= prefix.size() && equalsNoCase(line.first(prefix.size()), prefix);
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

QString unquoted(QByteArrayView text)
{
    QByteArrayView trimmed = text.trimmed();
    if (trimmed.size() >= 2 && trimmed.front() == '"' && trimmed.back() == '"')
        trimmed = trimmed.sliced(1, trimmed.size() - 2);
    return QString::fromUtf8(trimmed);
}

// The name part of a line's head: the group removed, trimmed when ASCII.
void setName(Property& property, QByteArrayView part, bool ascii, bool dotted = true)
{
    property.asciiName = ascii;
    if (ascii) {
        // Most names have no blanks around them and no group: looked at byte by byte.
        QByteArrayView name = part;
        const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
        if (!name.isEmpty() && (blank(name.front()) || blank(name.back())))
            name = name.trimmed();
        for (qsizetype dot = dotted ? name.size() - 1 : -1; dot >= 0; --dot) {
            if (name[dot] == '.') {
                name = name.sliced(dot + 1); // grouped: "item1.TEL"
                break;
            }
        }
        property.name = name;
        property.unusualName.clear();
    } else {
        QString name = unusualUpperName(part);
        if (const qsizetype dot = name.lastIndexOf(QLatin1Char('.')); dot >= 0)
            name = name.mid(dot + 1);
        property.unusualName = name;
        property.name = {};
    }
}

// What the head's scan stops at; every other byte is passed over.
enum HeadByte : quint8
{
    Ordinary,
    Quote,
    Colon,
    Semicolon,
    EqualsSign,
    LetterQ,
    BeyondAscii,
    Dot,
};

constexpr std::array<quint8, 256> headBytes = [] {
    std::array<quint8, 256> bytes{};
    for (int b = 0x80; b < 0x100; ++b)
        bytes[std::size_t(b)] = BeyondAscii;
    bytes['"'] = Quote;
    bytes[':'] = Colon;
    bytes[';'] = Semicolon;
    bytes['='] = EqualsSign;
    bytes['Q'] = bytes['q'] = LetterQ;
    bytes['.'] = Dot;
    return bytes;
}();

// Fills `property` from `line`, which must outlive it; false when the line holds no property.
// One pass over the head: the first colon outside quotes ends it, each semicolon outside quotes
// before it ends a part, as parseLineGeneral() finds them.
bool parseLine(QByteArrayView line, Property& property)
{
    const auto* const bytes = reinterpret_cast<const unsigned char*>(line.data());
    const qsizetype size = line.size();
    property.params.clear();
    property.plainParams = true;
    bool quoted = false;
    bool ascii = true; // in the part so far
    qsizetype partStart = 0;
    qsizetype equals = -1;
    bool dotted = false; // the name part holds a dot: a group before the name
    for (qsizetype i = 0;; ++i) {
        while (i < size && headBytes[bytes[i]] == Ordinary)
            ++i;
        if (i >= size)
            return false;
        const quint8 kind = headBytes[bytes[i]];
        if (kind == Quote) {
            quoted = !quoted;
            continue;
        }
        if (kind == BeyondAscii || kind == LetterQ) {
            ascii = ascii && kind != BeyondAscii;
            if (partStart > 0) // a parameter
                property.plainParams = false;
            continue;
        }
        if (kind == EqualsSign) {
            if (equals < 0)
                equals = i;
            continue;
        }
        if (kind == Dot) {
            dotted = dotted || partStart == 0;
            continue;
        }
        if (quoted)
            continue;
        if (kind == Colon && i == 0)
            return false;
        const QByteArrayView part = line.sliced(partStart, i - partStart);
        if (partStart == 0)
            setName(property, part, ascii, dotted);
        else if (equals >= 0)
            property.params.push_back({part.first(equals - partStart),
                                       line.sliced(equals + 1, i - equals - 1), false, ascii});
        else
            property.params.push_back({{}, part, true, ascii});
        if (kind == Colon) {
            property.value = line.sliced(i + 1);
            return true;
        }
        partStart = i + 1;
        equals = -1;
        ascii = true;
    }
}

// parseLine() as first written, part by part: the general way, which the tests compare it with.
bool parseLineGeneral(QByteArrayView line, Property& property)
{
    const qsizetype colon = indexOutsideQuotes(line, ':');
    if (colon <= 0)
        return false;
    property.params.clear();
    property.plainParams = false;
    property.value = line.sliced(colon + 1);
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
            setName(property, part, isAscii(part));
            continue;
        }
        const qsizetype equals = part.indexOf('=');
        if (equals >= 0)
            property.params.push_back({part.first(equals), part.sliced(equals + 1), false});
        else
            property.params.push_back({{}, part, true});
    }
    return true;
}

// Whether BEGIN's or END's value names a card.
bool isVCardValue(QByteArrayView value)
{
    if (isAscii(value))
        return equalsNoCase(value.trimmed(), QLatin1StringView("VCARD"));
    return unusualUpperName(value) == QLatin1StringView("VCARD");
}

// Every value of the parameters named `name`, in their order, each unquoted and trimmed.
QStringList paramValues(const Property& property, QLatin1StringView name)
{
    QStringList values;
    for (const RawParam& raw : property.params) {
        if (!raw.isNamed(name))
            continue;
        for (const QString& one : unquoted(raw.value).split(QLatin1Char(',')))
            values.append(one.trimmed());
    }
    return values;
}

QString param(const Property& property, QLatin1StringView name)
{
    const QStringList values = paramValues(property, name);
    return values.isEmpty() ? QString() : values.first();
}

bool hasParamValue(const Property& property, QLatin1StringView name, QLatin1StringView wanted)
{
    bool unusual = false;
    for (const RawParam& raw : property.params) {
        if (!raw.isNamed(name))
            continue;
        if (!isAscii(raw.value)) {
            unusual = true;
            continue;
        }
        // ASCII reads the same as UTF-8 and trims and compares the same: no copy needed.
        QByteArrayView text = trimmedBytes(raw.value);
        if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
            text = text.sliced(1, text.size() - 2);
        for (qsizetype from = 0; from <= text.size();) {
            qsizetype comma = text.indexOf(',', from);
            if (comma < 0)
                comma = text.size();
            if (equalsNoCase(trimmedBytes(text.sliced(from, comma - from)), wanted))
                return true;
            from = comma + 1;
        }
    }
    if (!unusual)
        return false;
    for (const QString& value : paramValues(property, name))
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

// Whether bytes that are not all valid UTF-8 are still meant as UTF-8: more whole multi-byte
// sequences than stray bytes. Windows-1251 Cyrillic hardly ever forms such a sequence.
bool mostlyUtf8(QByteArrayView bytes)
{
    qsizetype whole = 0;
    qsizetype stray = 0;
    for (qsizetype i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const qsizetype length = lead < 0x80                    ? 1
                                 : lead >= 0xC2 && lead <= 0xDF ? 2
                                 : lead >= 0xE0 && lead <= 0xEF ? 3
                                 : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                                : 0;
        qsizetype n = 1;
        while (length > 1 && n < length && i + n < bytes.size() &&
               (static_cast<unsigned char>(bytes[i + n]) & 0xC0) == 0x80)
            ++n;
        if (length == 1) {
            ++i;
        } else if (length > 1 && n == length) {
            ++whole;
            i += n;
        } else {
            ++stray;
            ++i;
        }
    }
    return whole > stray;
}

// UTF-8, a few broken bytes replaced; text that is not UTF-8 at all is read as Windows-1251,
// what a file without a charset from a Russian system holds.
// Well-formed UTF-8 of one- and two-byte sequences (Latin and Cyrillic text) in one pass, or
// nothing for anything else, which the general decoder takes.
std::optional<QString> shortUtf8(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = in + bytes.size();
    char16_t* written = out;
    while (in < end) {
        const unsigned char lead = *in;
        if (lead < 0x80) {
            *written++ = lead;
            ++in;
        } else if (lead >= 0xC2 && lead <= 0xDF && in + 1 < end && (in[1] & 0xC0) == 0x80) {
            *written++ = char16_t(((lead & 0x1F) << 6) | (in[1] & 0x3F));
            in += 2;
        } else {
            return std::nullopt;
        }
    }
    text.truncate(written - out);
    return text;
}

QString decodeUtf8OrWindows1251(QByteArrayView bytes, QStringList& notes, bool fast = true)
{
    if (isAscii(bytes))
        return QString::fromLatin1(bytes); // ASCII reads the same in UTF-8 and Windows-1251
    if (fast)
        if (std::optional<QString> text = shortUtf8(bytes))
            return std::move(*text);
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    if (mostlyUtf8(bytes)) {
        notes.append(QStringLiteral("неверные байты UTF-8 заменены на «?»"));
        return text;
    }
    notes.append(QStringLiteral("текст не в UTF-8 прочитан как Windows-1251"));
    return cp1251::decode(bytes);
}

// Any other charset ICU knows, or nothing.
std::optional<QString> decodeWithIcu(const QString& charset, QByteArrayView bytes)
{
    const QByteArray name = charset.toLatin1();
    if (name.isEmpty() || name.contains('\0') || name.size() > 64)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(name.constData(), &status);
    if (U_FAILURE(status) || !converter)
        return std::nullopt;
    // The length first, then the text: a property is bounded, so twice its size stays linear.
    status = U_ZERO_ERROR;
    const int32_t length =
        ucnv_toUChars(converter, nullptr, 0, bytes.constData(), int32_t(bytes.size()), &status);
    QString text;
    if (status == U_BUFFER_OVERFLOW_ERROR && length > 0) {
        text.resize(length);
        status = U_ZERO_ERROR;
        ucnv_reset(converter);
        ucnv_toUChars(converter, reinterpret_cast<UChar*>(text.data()), length, bytes.constData(),
                      int32_t(bytes.size()), &status);
        if (U_FAILURE(status))
            text.clear();
    }
    // Some single-byte converters give their substitute, U+001A, for a byte they lack.
    text.replace(QChar(0x1A), QChar(QChar::ReplacementCharacter));
    ucnv_close(converter);
    return text;
}

// Whether the property names no transfer encoding and no charset: its value is read as if it had
// no parameters.
bool plainlyEncoded(const Property& property)
{
    using L1 = QLatin1StringView;
    if (property.plainParams) {
        // ASCII without a "Q": only a parameter named ENCODING or CHARSET could tell more.
        for (const RawParam& raw : property.params) {
            if (raw.bare || raw.name.size() < 7)
                continue; // a bare type, or a name too short for either
            const QByteArrayView name = trimmedBytes(raw.name);
            if ((name.size() == 8 && equalsNoCase(name, L1("ENCODING"))) ||
                (name.size() == 7 && equalsNoCase(name, L1("CHARSET"))))
                return false;
        }
        return true;
    }
    for (const RawParam& raw : property.params)
        if (raw.isNamed(L1("ENCODING")) || raw.isNamed(L1("CHARSET")))
            return false;
    return !hasParamValue(property, L1("TYPE"), L1("QUOTED-PRINTABLE"));
}

QString decodeValue(const Property& property, bool transcoded, QStringList& notes, bool fast)
{
    // Most properties have no parameters, or none that tells an encoding or a charset.
    if (property.params.empty() || (fast && plainlyEncoded(property)))
        return transcoded ? QString::fromUtf8(property.value)
                          : decodeUtf8OrWindows1251(property.value, notes, fast);
    QByteArray decoded; // the bytes under a transfer encoding
    QByteArrayView bytes = property.value;
    bool encoded = true;
    const QString encoding = param(property, QLatin1StringView("ENCODING")).toUpper();
    if (encoding == QStringLiteral("QUOTED-PRINTABLE") ||
        hasParamValue(property, QLatin1StringView("TYPE"), QLatin1StringView("QUOTED-PRINTABLE")))
        bytes = decoded = decodeQuotedPrintable(bytes);
    else if (encoding == QStringLiteral("BASE64") || encoding == QStringLiteral("B"))
        bytes = decoded = QByteArray::fromBase64(bytes.toByteArray());
    else
        encoded = false;
    // A file read from UTF-16 or UTF-32 is UTF-8 by now, whatever charset it names.
    if (transcoded && !encoded)
        return QString::fromUtf8(bytes);
    const QString charset = param(property, QLatin1StringView("CHARSET")).toLower();
    if (charset == QStringLiteral("windows-1251") || charset == QStringLiteral("cp1251") ||
        charset == QStringLiteral("x-cp1251"))
        return cp1251::decode(bytes);
    if (charset == QStringLiteral("koi8-r") || charset == QStringLiteral("koi8r"))
        return koi8r::decode(bytes);
    if (charset.isEmpty() || charset == QStringLiteral("utf-8") ||
        charset == QStringLiteral("utf8") || charset == QStringLiteral("us-ascii"))
        return decodeUtf8OrWindows1251(bytes, notes);
    if (std::optional<QString> text = decodeWithIcu(charset, bytes))
        return *text;
    notes.append(QStringLiteral("неизвестная кодировка «%1»").arg(charset));
    // Not guessed as Windows-1251: a letter of another alphabet would become a Cyrillic one.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    if (!utf8.hasError() || mostlyUtf8(bytes))
        return text;
    QString ascii;
    ascii.reserve(bytes.size());
    for (const char byte : bytes)
        ascii.append(static_cast<unsigned char>(byte) < 0x80 ? QChar(byte)
                                                             : QChar(QChar::ReplacementCharacter));
    return ascii;
}

// Every line break the way the card file keeps it.
QString withStoredLineBreaks(QString text)
{
    if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text; // most values have no line break
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}

// 3.0 and 4.0 drop the backslash of any escape; 2.1 knows only a few and keeps the rest.
QString unescaped(QStringView text, bool version21)
{
    if (!text.contains(QLatin1Char('\\')))
        return withStoredLineBreaks(text.toString());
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
        else if (!version21 || next == QLatin1Char(',') || next == QLatin1Char(';') ||
                 next == QLatin1Char('\\') || next == QLatin1Char(':'))
            plain.append(next);
        else
            plain.append(QLatin1Char('\\')).append(next);
    }
    return withStoredLineBreaks(plain);
}

// A whole value without escapes is kept as it is, not copied.
QString unescaped(const QString& text, bool version21)
{
    // One look for a backslash or a line break; most values hold neither.
    const bool plain = std::none_of(text.begin(), text.end(), [](QChar c) {
        return c == QLatin1Char('\\') || c == QLatin1Char('\r') || c == QLatin1Char('\n');
    });
    if (plain)
        return text;
    if (!text.contains(QLatin1Char('\\')))
        return withStoredLineBreaks(text);
    return unescaped(QStringView(text), version21);
}

// `value` split at each `separator` that is not escaped, the parts still escaped.
QList<QStringView> split(QStringView value, QChar separator)
{
    QList<QStringView> parts;
    qsizetype start = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == QLatin1Char('\\'))
            ++i;
        else if (value[i] == separator) {
            parts.append(value.sliced(start, i - start));
            start = i + 1;
        }
    }
    parts.append(value.sliced(start));
    return parts;
}

// The components of a structured value (N, ADR, ORG).
QStringList components(const QString& value, bool version21)
{
    QStringList parts;
    for (const QStringView part : split(value, QLatin1Char(';')))
        parts.append(unescaped(part, version21));
    return parts;
}

// Calls `take` with each piece of `value` between separators that are not escaped, the pieces
// still escaped: split() without the list.
template <class Take> void forEachPart(QStringView value, QChar separator, Take&& take)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == QLatin1Char('\\'))
            ++i;
        else if (value[i] == separator) {
            take(value.sliced(start, i - start));
            start = i + 1;
        }
    }
    take(value.sliced(std::min(start, value.size())));
}

// Appends the part unescaped and trimmed, after `separator` when `text` holds a part already; an
// empty part is left out. A part without escapes and line breaks is appended without a copy.
void appendPart(QString& text, bool& any, QStringView part, bool version21, QStringView separator)
{
    const bool plain = std::none_of(part.begin(), part.end(), [](QChar c) {
        return c == QLatin1Char('\\') || c == QLatin1Char('\r') || c == QLatin1Char('\n');
    });
    QString unescapedPart;
    QStringView trimmed;
    if (plain) {
        trimmed = part.trimmed();
    } else {
        unescapedPart = unescaped(part, version21).trimmed();
        trimmed = unescapedPart;
    }
    if (trimmed.isEmpty())
        return;
    if (any)
        text += separator;
    text += trimmed;
    any = true;
}

// The parts of `value` between `separator`s unescaped, trimmed and joined by `joint`, empty ones
// left out: joinedNonEmpty(components(…)) in one pass.
QString joinedParts(QStringView value, QChar separator, bool version21, QStringView joint)
{
    const bool whole = std::none_of(value.begin(), value.end(), [&](QChar c) {
        return c == separator || c == QLatin1Char('\\') || c == QLatin1Char('\r') ||
               c == QLatin1Char('\n');
    });
    if (whole) // one part, nothing to unescape: most names
        return value.trimmed().toString();
    QString text;
    text.reserve(value.size());
    bool any = false;
    forEachPart(value, separator,
                [&](QStringView part) { appendPart(text, any, part, version21, joint); });
    return text;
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
    const bool ranked =
        std::any_of(property.params.begin(), property.params.end(),
                    [](const RawParam& raw) { return raw.isNamed(QLatin1StringView("PREF")); });
    bool ok = false;
    const int rank = ranked ? param(property, QLatin1StringView("PREF")).toInt(&ok) : 0;
    if (ok)
        return rank;
    return hasParamValue(property, QLatin1StringView("TYPE"), QLatin1StringView("PREF")) ? 100
                                                                                         : 101;
}

// What a property is to the card, told from its name once.
enum class Kind
{
    Other,
    Begin,
    End,
    Version,
    Binary,
    N,
    FN,
    Org,
    Title,
    Tel,
    Email,
    Adr,
    BDay,
    Note,
    ExactText
};

// kindOf() by a list of names: the general way, which the tests compare it with.
Kind kindOfGeneral(const Property& property)
{
    using L1 = QLatin1StringView;
    struct Named
    {
        L1 name;
        Kind kind;
    };
    static const Named known[] = {
        {L1("BEGIN"), Kind::Begin},  {L1("END"), Kind::End},     {L1("N"), Kind::N},
        {L1("FN"), Kind::FN},        {L1("TEL"), Kind::Tel},     {L1("EMAIL"), Kind::Email},
        {L1("ADR"), Kind::Adr},      {L1("ORG"), Kind::Org},     {L1("TITLE"), Kind::Title},
        {L1("NOTE"), Kind::Note},    {L1("BDAY"), Kind::BDay},   {L1("VERSION"), Kind::Version},
        {L1("PHOTO"), Kind::Binary}, {L1("LOGO"), Kind::Binary}, {L1("SOUND"), Kind::Binary},
        {L1("KEY"), Kind::Binary},
    };
    const qsizetype size = property.asciiName ? property.name.size() : property.unusualName.size();
    const char initial = property.asciiName && size > 0 ? asciiUpper(property.name[0]) : 0;
    for (const Named& one : known)
        if (one.name.size() == size && (initial == 0 || initial == one.name[0].toLatin1()) &&
            property.is(one.name))
            return one.kind;
    return property.startsWith(L1("X-KARDOLIA-")) ? Kind::ExactText : Kind::Other;
}

// What a property is, told by its name's first letter and length and then one comparison.
Kind kindOf(const Property& property)
{
    using L1 = QLatin1StringView;
    const QByteArrayView name = property.name;
    if (!property.asciiName || name.isEmpty())
        return kindOfGeneral(property);
    // The size is known equal; every name here is letters only, ASCII either case.
    const auto named = [&](const char* upper, Kind kind) {
        for (qsizetype i = 1; i < name.size(); ++i)
            if ((name[i] & 0xDF) != upper[i])
                return Kind::Other;
        return kind;
    };
    switch (name.size() * 256 + static_cast<unsigned char>(asciiUpper(name[0]))) {
    case 1 * 256 + 'N':
        return Kind::N;
    case 2 * 256 + 'F':
        return named("FN", Kind::FN);
    case 3 * 256 + 'T':
        return named("TEL", Kind::Tel);
    case 3 * 256 + 'A':
        return named("ADR", Kind::Adr);
    case 3 * 256 + 'O':
        return named("ORG", Kind::Org);
    case 3 * 256 + 'E':
        return named("END", Kind::End);
    case 3 * 256 + 'K':
        return named("KEY", Kind::Binary);
    case 4 * 256 + 'N':
        return named("NOTE", Kind::Note);
    case 4 * 256 + 'B':
        return named("BDAY", Kind::BDay);
    case 4 * 256 + 'L':
        return named("LOGO", Kind::Binary);
    case 5 * 256 + 'E':
        return named("EMAIL", Kind::Email);
    case 5 * 256 + 'T':
        return named("TITLE", Kind::Title);
    case 5 * 256 + 'B':
        return named("BEGIN", Kind::Begin);
    case 5 * 256 + 'P':
        return named("PHOTO", Kind::Binary);
    case 5 * 256 + 'S':
        return named("SOUND", Kind::Binary);
    case 7 * 256 + 'V':
        return named("VERSION", Kind::Version);
    default:
        break;
    }
    return property.startsWith(L1("X-KARDOLIA-")) ? Kind::ExactText : Kind::Other;
}

// A birth date written "YYYY-MM-DD" or "YYYYMMDD" in ASCII digits, as the card keeps it
// ("DD.MM.YYYY"); an impossible date stays as written. Nothing for any other form, which
// birthDateFromVCard reads.
std::optional<QString> isoBirthDate(const QString& text)
{
    const bool dashed = text.size() == 10;
    if (!dashed && text.size() != 8)
        return std::nullopt;
    if (dashed && (text[4] != QLatin1Char('-') || text[7] != QLatin1Char('-')))
        return std::nullopt;
    int digits[8];
    int taken = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (dashed && (i == 4 || i == 7))
            continue;
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        digits[taken++] = c - u'0';
    }
    const int year = digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3];
    const int month = digits[4] * 10 + digits[5];
    const int day = digits[6] * 10 + digits[7];
    if (!QDate(year, month, day).isValid())
        return text;
    const char16_t shown[10] = {
        char16_t(u'0' + digits[6]), char16_t(u'0' + digits[7]), u'.',
        char16_t(u'0' + digits[4]), char16_t(u'0' + digits[5]), u'.',
        char16_t(u'0' + digits[0]), char16_t(u'0' + digits[1]), char16_t(u'0' + digits[2]),
        char16_t(u'0' + digits[3])};
    return QString(reinterpret_cast<const QChar*>(shown), 10);
}

// Each character below U+0100 as its Windows-1251 byte, -1 where the code page has none.
const std::array<short, 256> latin1Bytes = [] {
    std::array<short, 256> bytes{};
    for (char16_t ch = 0; ch < 256; ++ch)
        bytes[ch] = short(cp1251::encodeChar(QChar(ch)));
    return bytes;
}();

constexpr std::uint64_t everyByte(unsigned char byte)
{
    return 0x0101010101010101u * byte;
}

// Whether any of the eight bytes of `word` is `byte`.
constexpr bool hasByte(std::uint64_t word, unsigned char byte)
{
    const std::uint64_t x = word ^ everyByte(byte);
    return ((x - everyByte(1)) & ~x & everyByte(0x80)) != 0;
}

// Eight bytes of UTF-8 that are four letters А–я, as their four Windows-1251 bytes (the first
// in the lowest byte), or nothing. Each letter is a lead D0 or D1 and a continuation byte; the
// lead's low bit and the continuation's six give its place from U+0400, 0x10–0x4F for А–я.
constexpr std::optional<std::uint32_t> fourCyrillicLetters(std::uint64_t word)
{
    constexpr std::uint64_t lanes = 0x0001000100010001u; // the low byte of each two
    if ((word & lanes * 0xC0FE) != lanes * 0x80D0)
        return std::nullopt;
    const std::uint64_t place = (word & lanes) << 6 | (word >> 8 & lanes * 0x3F);
    // Each place 0x10–0x4F lands in 0x80–0xBF.
    if (((place + lanes * 0x70) & lanes * 0xC0) != lanes * 0x80)
        return std::nullopt;
    std::uint64_t bytes = place + lanes * 0xB0; // 0xC0 + place - 0x10
    bytes = (bytes | bytes >> 8) & 0x0000FFFF0000FFFFu;
    return std::uint32_t(bytes | bytes >> 16);
}
static_assert(fourCyrillicLetters(0xBFD0'8FD1'90D0'B0D0u) == 0xEF'FF'C0'E0u); // "аАяп"
static_assert(!fourCyrillicLetters(0xBFD1'8FD1'90D0'B0D0u)); // U+047F is not among them
static_assert(!fourCyrillicLetters(0x81D0'90D0'90D0'90D0u)); // Ё is not among them
static_assert(!fourCyrillicLetters(0x91D1'90D0'90D0'90D0u)); // nor ё
static_assert(!fourCyrillicLetters(0x20D0'90D0'90D0'90D0u)); // a blank where a letter goes on

// Writes the UTF-8 from `in` on as Windows-1251 while it is plain ASCII (no backslash, CR or
// LF) or А–я, eight ASCII bytes at a time; answers where it stopped.
// With separators `A` and `B` (0: none), it stops at them as well.
template <char A = 0, char B = A>
const unsigned char* encodeCommonRun(char*& written, const unsigned char* in,
                                     const unsigned char* const end)
{
    // A local pointer: the bytes written through it could alias the caller's.
    char* at = written;
    const auto stop = [&](const unsigned char* where) {
        written = at;
        return where;
    };
    while (in < end) {
        const unsigned char lead = *in;
        if (lead < 0x80) {
            // A backslash, CR or LF, and the other control bytes, for the general step.
            if (lead == '\\' || lead <= '\r' || lead == A || lead == B)
                return stop(in);
            *at++ = char(lead);
            ++in;
            // After two ASCII bytes more may follow: a whole word of them at once.
            while (end - in >= 8 && *in < 0x80) {
                std::uint64_t word;
                std::memcpy(&word, in, sizeof word);
                if ((word & everyByte(0x80)) || hasByte(word, '\\') || hasByte(word, '\r') ||
                    hasByte(word, '\n') || (A != 0 && hasByte(word, A)) ||
                    (B != A && hasByte(word, B)))
                    break;
                std::memcpy(at, &word, sizeof word);
                at += 8;
                in += 8;
            }
            continue;
        }
        // А–я: D0 90–D0 BF and D1 80–D1 8F, bytes 0xC0–0xFF in order; four letters at once
        // while there are.
        while (end - in >= 8) {
            std::uint64_t word;
            std::memcpy(&word, in, sizeof word);
            const std::optional<std::uint32_t> letters = fourCyrillicLetters(word);
            if (!letters)
                break;
            std::memcpy(at, &*letters, sizeof *letters);
            at += 4;
            in += 8;
        }
        if (end - in < 2 || (*in & 0xFE) != 0xD0 || (in[1] & 0xC0) != 0x80)
            return stop(in);
        const unsigned index = ((*in & 1u) << 6 | (in[1] & 0x3Fu)) - 0x10u;
        if (index >= 0x40)
            return stop(in);
        *at++ = char(0xC0 + index);
        in += 2;
    }
    return stop(in);
}

// The byte way: a value of well-formed UTF-8 whose every character Windows-1251 holds is
// unescaped and encoded straight into the field's bytes, one character one byte, so the same
// rules give the same text as decoding it first. Anything else is left to the general way.
// Writes `value` unescaped from `at`, its line breaks as the card file keeps them, in at most
// twice its size and two bytes more (a lone CR or LF becomes CR LF): the end of what was written,
// or null when it holds a character the byte way does not take.
// With separators `A` and `B`, it stops at the first of them that is not escaped: `in` is left
// there, or at `end`.
template <char A = 0, char B = A>
char* encodeValue(char* at, const unsigned char*& in, const unsigned char* const end,
                  bool version21)
{
    bool escaped = false;
    bool carriageReturn = false;
    // CR LF, a lone CR and a lone LF all become CR LF.
    const auto put = [&](char32_t c) {
        if (carriageReturn) {
            carriageReturn = false;
            *at++ = '\r';
            *at++ = '\n';
            if (c == '\n')
                return true;
        }
        if (c == '\r') {
            carriageReturn = true;
            return true;
        }
        if (c == '\n') {
            *at++ = '\r';
            *at++ = '\n';
            return true;
        }
        // А–я are 0xC0–0xFF in order, Latin-1 by a table; the rest of the code page is looked up.
        const int byte = c < 0x100                  ? latin1Bytes[c]
                         : c >= 0x410 && c <= 0x44F ? int(0xC0 + (c - 0x410))
                         : c > 0xFFFF               ? -1
                                                    : cp1251::encodeChar(QChar(c));
        if (byte < 0)
            return false;
        *at++ = char(byte);
        return true;
    };
    while (in < end) {
        // Most bytes are plain ASCII or a Cyrillic letter: written at once, a run of plain ASCII
        // eight bytes at a time. Anything else is one character of the general step below.
        if (!escaped && !carriageReturn) {
            in = encodeCommonRun<A, B>(at, in, end);
            if (in == end)
                break;
        }
        const unsigned char lead = *in;
        char32_t c = lead;
        if (c < 0x80) {
            ++in;
        } else if (c >= 0xC2 && c <= 0xDF && in + 1 < end && (in[1] & 0xC0) == 0x80) {
            c = ((c & 0x1F) << 6) | (in[1] & 0x3F);
            in += 2;
        } else if (c >= 0xE0 && c <= 0xEF && in + 2 < end && (in[1] & 0xC0) == 0x80 &&
                   (in[2] & 0xC0) == 0x80 &&
                   (c = ((c & 0x0F) << 12) | ((in[1] & 0x3F) << 6) | (in[2] & 0x3F)) >= 0x800) {
            in += 3;
        } else { // not UTF-8, overlong, or beyond three bytes: the general way
            return nullptr;
        }
        if (escaped) {
            escaped = false;
            if (c == 'n' || c == 'N') {
                put('\n');
                continue;
            }
            if (version21 && c != ',' && c != ';' && c != '\\' && c != ':')
                put('\\'); // 2.1 keeps the backslash of an escape it does not know
        } else if (c == '\\' && in < end) {
            escaped = true;
            continue;
        } else if (A != 0 && (c == char32_t(A) || c == char32_t(B))) {
            --in; // the separator, one ASCII byte, stays
            break;
        }
        if (!put(c))
            return nullptr;
    }
    if (carriageReturn) {
        *at++ = '\r';
        *at++ = '\n';
    }
    return at;
}

char* encodeValue(char* at, QByteArrayView value, bool version21)
{
    const auto* in = reinterpret_cast<const unsigned char*>(value.data());
    return encodeValue(at, in, in + value.size(), version21);
}

// Appends `value` as encodeValue() writes it; false, with nothing appended, when it cannot.
bool appendEncodedValue(EncodedBytes& out, QByteArrayView value, bool version21)
{
    char* const end = encodeValue(out.roomAtEnd(2 * value.size() + 2), value, version21);
    if (end)
        out.setEnd(end);
    return end != nullptr;
}

// The blanks QString::trimmed() takes off, among Windows-1251 bytes.
bool isEncodedBlank(char byte)
{
    return byte == ' ' || (byte >= '\t' && byte <= '\r') || byte == '\xA0';
}

// The parts of `value` between unescaped `separator`s, each unescaped and trimmed, the empty
// ones left out, appended joined by `joint` (", " for ORG and ADR, a blank for the items of a
// name); false as appendEncodedValue(), with nothing appended.
// Reads from `in` to `end` or to the first unescaped `PartEnd`, where `in` is left, the items
// between `Item`s: ORG's and ADR's parts, or the items of one part of N.
template <char Item, char PartEnd = Item>
bool appendEncodedItems(EncodedBytes& out, const unsigned char*& in, const unsigned char* const end,
                        bool version21, QByteArrayView joint)
{
    // Room for every item at its longest, with a joint before each.
    const qsizetype size = end - in;
    char* const first = out.roomAtEnd(2 * size + (size + 1) * (joint.size() + 2));
    char* at = first;
    for (;;) {
        char* const partStart = at;
        if (at > first) {
            std::memcpy(at, joint.data(), std::size_t(joint.size()));
            at += joint.size();
        }
        char* const textStart = at;
        at = encodeValue<Item, PartEnd>(at, in, end, version21);
        if (!at)
            return false; // the end did not move
        // Trimmed: the blanks at its end dropped, those at its start moved over.
        while (at > textStart && isEncodedBlank(at[-1]))
            --at;
        char* text = textStart;
        while (text < at && isEncodedBlank(*text))
            ++text;
        if (text > textStart) {
            std::memmove(textStart, text, std::size_t(at - text));
            at -= text - textStart;
        }
        if (at == textStart)
            at = partStart; // an empty item is left out, with its joint
        if (in == end || (PartEnd != Item && *in == PartEnd)) {
            out.setEnd(at);
            return true;
        }
        ++in; // past the item's separator
    }
}

// ORG and ADR: the parts between unescaped semicolons, each unescaped and trimmed, the empty
// ones left out, appended joined by ", "; false as appendEncodedValue(), with nothing appended.
bool appendEncodedParts(EncodedBytes& out, QByteArrayView value, bool version21)
{
    const auto* in = reinterpret_cast<const unsigned char*>(value.data());
    return appendEncodedItems<';'>(out, in, in + value.size(), version21, ", ");
}

// isoBirthDate() on the ASCII bytes of a value, written as the card keeps it into `out`.
bool appendIsoBirthDate(EncodedBytes& out, QByteArrayView text)
{
    const bool dashed = text.size() == 10;
    if (!dashed && text.size() != 8)
        return false;
    if (dashed && (text[4] != '-' || text[7] != '-'))
        return false;
    char digits[8];
    int taken = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (dashed && (i == 4 || i == 7))
            continue;
        if (text[i] < '0' || text[i] > '9')
            return false;
        digits[taken++] = text[i];
    }
    const auto number = [&](int from, int count) {
        int value = 0;
        for (int i = from; i < from + count; ++i)
            value = value * 10 + (digits[i] - '0');
        return value;
    };
    if (!QDate(number(0, 4), number(4, 2), number(6, 2)).isValid()) {
        out.append(text); // an impossible date stays as written
        return true;
    }
    const char shown[10] = {digits[6], digits[7], '.',       digits[4], digits[5],
                            '.',       digits[0], digits[1], digits[2], digits[3]};
    out.append(QByteArrayView(shown, 10));
    return true;
}

// Buffers the byte way keeps from card to card.
struct EncodedScratch
{
    EncodedBytes formattedName;
    EncodedBytes name; // the additional names, and the parts of N after them
};

// Builds one card from the properties between BEGIN:VCARD and END:VCARD.
class ContactBuilder
{
public:
    // `transcoded`: the file was UTF-16 or UTF-32 and is read as UTF-8.
    // `fast`: the quick ways for common values; without it only the general ones, which the
    // tests compare them with.
    // `encoded`: the reader's card, where the fields of common values go as Windows-1251 bytes.
    // It still holds the card before this one until this one's first property.
    ContactBuilder(bool transcoded, bool fast, VCardEncodedContact& encoded,
                   EncodedScratch& scratch)
        : m_transcoded(transcoded), m_fast(fast), m_bytes(fast && !transcoded), m_encoded(&encoded),
          m_scratch(&scratch)
    {
    }

    void add(const Property& property, Kind kind)
    {
        using L1 = QLatin1StringView;
        start();
        if (kind == Kind::Version) {
            m_version21 = property.value.trimmed() == "2.1";
            return;
        }
        if (kind == Kind::Binary)
            return; // binary, never a text of the card
        // Another program's property is decoded only for what decoding could note about it.
        if (kind == Kind::Other && property.params.empty() &&
            (m_transcoded || isAscii(property.value)))
            return;
        if (kind == Kind::Email && m_emailEncoded)
            emailAsText(); // a second address: the general way ranks them
        if (m_bytes && (property.params.empty() || plainlyEncoded(property)) &&
            addEncoded(kind, property))
            return;
        QStringList found;
        const QString value = decodeValue(property, m_transcoded, found, m_fast);
        for (const QString& text : found)
            note(text);
        if (kind == Kind::Other)
            return;
        if (kind == Kind::N && !m_name && !m_nameEncoded) {
            m_name = nameParts(value);
        } else if (kind == Kind::FN && m_formattedName.isEmpty() && !m_formattedEncoded) {
            m_formattedName = unescaped(value, m_version21).simplified();
        } else if (kind == Kind::Org) {
            append(CardField::Organization, joinedComponents(value));
        } else if (kind == Kind::Title) {
            append(CardField::Position, unescaped(value, m_version21));
        } else if (kind == Kind::Tel) {
            append(CardField::Phone,
                   withoutScheme(unescaped(value, m_version21), QStringLiteral("tel:")));
        } else if (kind == Kind::Email) {
            const QString address =
                withoutScheme(unescaped(value, m_version21), QStringLiteral("mailto:"));
            if (!address.isEmpty() && m_emails.size() < MaxEmails)
                m_emails.append({preference(property), address});
            else if (!address.isEmpty())
                ++m_moreEmails;
        } else if (kind == Kind::Adr) {
            append(CardField::Address, joinedComponents(value));
        } else if (kind == Kind::BDay && m_birthDate.isEmpty() && !m_birthDateEncoded) {
            const QString text = unescaped(value, m_version21);
            if (hasParamValue(property, L1("VALUE"), L1("text")))
                m_birthDate = text;
            else if (std::optional<QString> date = m_fast ? isoBirthDate(text) : std::nullopt)
                m_birthDate = std::move(*date);
            else
                m_birthDate = birthDateFromVCard(text);
        } else if (kind == Kind::Note) {
            append(CardField::Comments, unescaped(value, m_version21));
        } else if (kind == Kind::ExactText) {
            static const std::array<QByteArray, cardformat::FieldCount> exactNames = [] {
                std::array<QByteArray, cardformat::FieldCount> names;
                for (int f = 0; f < cardformat::FieldCount; ++f)
                    names[std::size_t(f)] = exactTextPropertyName(CardField(f)).toLatin1();
                return names;
            }();
            for (int f = 0; f < cardformat::FieldCount; ++f)
                if (property.is(L1(exactNames[std::size_t(f)])))
                    m_exact[std::size_t(f)] = unescaped(value, m_version21);
        }
    }

    // The card, taken out of the builder: called once, at its end.
    VCardContact finish()
    {
        start();
        setNames();
        if (!m_birthDate.isEmpty())
            takeText(CardField::BirthDate) = std::move(m_birthDate);
        setEmail();
        for (int f = 0; f < cardformat::FieldCount; ++f)
            if (m_exact[std::size_t(f)])
                takeText(CardField(f)) = std::move(*m_exact[std::size_t(f)]);
        return std::move(m_contact);
    }

    // Each note once, no longer and no more of them than a summary can show.
    void note(QString text)
    {
        if (text.size() > MaxNoteLength)
            text = text.left(MaxNoteLength) + QStringLiteral("…");
        if (m_contact.notes.size() < MaxNotes && !m_contact.notes.contains(text))
            m_contact.notes.append(text);
    }

private:
    void start()
    {
        if (m_started)
            return;
        m_started = true;
        for (EncodedBytes& bytes : m_encoded->encoded)
            bytes.clear(); // keeps its room for the next card
        m_encoded->isEncoded.fill(m_bytes);
    }

    // The field as text from now on: its bytes so far decoded.
    QString& takeText(CardField field)
    {
        QString& text = fieldText(m_contact.fields, field);
        if (m_encoded->isEncoded[std::size_t(field)]) {
            m_encoded->isEncoded[std::size_t(field)] = false;
            if (!m_encoded->encoded[std::size_t(field)].isEmpty())
                text = cp1251::decode(m_encoded->encoded[std::size_t(field)]);
        }
        return text;
    }

    QString currentText(CardField field) const
    {
        if (m_encoded->isEncoded[std::size_t(field)])
            return cp1251::decode(m_encoded->encoded[std::size_t(field)]);
        return fieldText(m_contact.fields, field);
    }

    // The byte way for the properties that take it; false leaves the value to the general way.
    bool addEncoded(Kind kind, const Property& property)
    {
        const QByteArrayView value = property.value;
        switch (kind) {
        case Kind::N:
            return !m_name && !m_nameEncoded && addEncodedName(value);
        case Kind::FN:
            return m_formattedName.isEmpty() && !m_formattedEncoded &&
                   addEncodedFormattedName(value);
        case Kind::BDay:
            if (!property.params.empty() || !m_birthDate.isEmpty() || m_birthDateEncoded ||
                !appendIsoBirthDate(m_encoded->encoded[std::size_t(CardField::BirthDate)], value))
                return false;
            m_birthDateEncoded = true;
            return true;
        case Kind::Email:
            return m_emails.isEmpty() && addEncodedEmail(property);
        default:
            return appendEncoded(kind, value);
        }
    }

    // N: the family name and the given names straight into their fields.
    bool addEncodedName(QByteArrayView value)
    {
        EncodedBytes& surname = m_encoded->encoded[std::size_t(CardField::Surname)];
        EncodedBytes& given = m_encoded->encoded[std::size_t(CardField::GivenNames)];
        EncodedBytes& additional = m_scratch->name;
        additional.clear();
        const auto* in = reinterpret_cast<const unsigned char*>(value.data());
        const auto* const end = in + value.size();
        // Each part between semicolons, its items between commas joined by blanks.
        for (int index = 0;; ++index) {
            // The parts after the third are read only for what the general way would note.
            EncodedBytes& out = index == 0 ? surname : index == 1 ? given : additional;
            const qsizetype kept = out.size();
            if (!appendEncodedItems<',', ';'>(out, in, end, m_version21, " ")) {
                surname.clear();
                given.clear();
                return false;
            }
            if (index > 2)
                out.truncate(kept);
            if (in == end)
                break;
            ++in; // past the semicolon
        }
        if (surname.isEmpty()) { // setNames() looks further, on texts
            m_name = QStringList{QString(), cp1251::decode(given), cp1251::decode(additional)};
            given.clear();
            return true;
        }
        if (!additional.isEmpty()) {
            if (!given.isEmpty())
                given.append(' ');
            given.append(QByteArrayView(additional));
        }
        m_nameEncoded = true;
        return true;
    }

    bool addEncodedFormattedName(QByteArrayView value)
    {
        EncodedBytes& text = m_scratch->formattedName;
        text.clear();
        if (!appendEncodedValue(text, value, m_version21))
            return false;
        // Only blanks: simplified, no full name.
        m_formattedEncoded = !std::all_of(text.cbegin(), text.cend(), isEncodedBlank);
        return true;
    }

    bool addEncodedEmail(const Property& property)
    {
        EncodedBytes& address = m_encoded->encoded[std::size_t(CardField::EMail)];
        if (!appendEncodedValue(address, property.value, m_version21))
            return false;
        if (address.size() >= 7 &&
            equalsNoCase(QByteArrayView(address).first(7), QLatin1StringView("mailto:")))
            address.remove(0, 7);
        if (!address.isEmpty()) {
            m_emailEncoded = true;
            m_emailPreference = preference(property);
        }
        return true;
    }

    // The address the byte way took, among the others as text.
    void emailAsText()
    {
        m_emailEncoded = false;
        EncodedBytes& address = m_encoded->encoded[std::size_t(CardField::EMail)];
        m_emails.append({m_emailPreference, cp1251::decode(address)});
        address.clear();
    }

    // append() the byte way, for the fields that take it.
    bool appendEncoded(Kind kind, QByteArrayView value)
    {
        CardField field;
        switch (kind) {
        case Kind::Org:
            field = CardField::Organization;
            break;
        case Kind::Adr:
            field = CardField::Address;
            break;
        case Kind::Title:
            field = CardField::Position;
            break;
        case Kind::Tel:
            field = CardField::Phone;
            break;
        case Kind::Note:
            field = CardField::Comments;
            break;
        default:
            return false;
        }
        if (!m_encoded->isEncoded[std::size_t(field)])
            return false;
        EncodedBytes& out = m_encoded->encoded[std::size_t(field)];
        const qsizetype before = out.size();
        if (before > 0)
            out.append(QByteArrayView("\r\n", 2));
        const qsizetype start = out.size();
        const bool done = kind == Kind::Org || kind == Kind::Adr
                              ? appendEncodedParts(out, value, m_version21)
                              : appendEncodedValue(out, value, m_version21);
        if (!done) {
            out.truncate(before);
            return false;
        }
        if (kind == Kind::Tel && out.size() - start >= 4 &&
            equalsNoCase(QByteArrayView(out).sliced(start, 4), QLatin1StringView("tel:")))
            out.remove(start, 4);
        // As append(): an empty value adds nothing, nor does any value to a full field.
        if (out.size() == start || before >= MaxFieldText)
            out.truncate(before);
        return true;
    }

    // Several values of one field go on lines of their own.
    void append(CardField field, const QString& value)
    {
        if (value.isEmpty())
            return;
        QString& text = takeText(field);
        if (text.size() >= MaxFieldText)
            return;
        if (!text.isEmpty())
            text += QStringLiteral("\r\n");
        text += value;
    }

    // The components of ORG or ADR joined by commas, the empty ones left out.
    QString joinedComponents(const QString& value) const
    {
        if (m_fast)
            return joinedParts(value, QLatin1Char(';'), m_version21, u", ");
        return joinedNonEmpty(components(value, m_version21), QStringLiteral(", "));
    }

    // Family name, then given and additional names, each list (a comma between its items) joined
    // with blanks.
    QStringList nameParts(const QString& value) const
    {
        QStringList parts;
        if (m_fast) {
            parts.reserve(5);
            forEachPart(value, QLatin1Char(';'), [&](QStringView part) {
                parts.append(joinedParts(part, QLatin1Char(','), m_version21, u" "));
            });
            return parts;
        }
        for (const QStringView part : split(value, QLatin1Char(';'))) {
            QStringList items;
            for (const QStringView item : split(part, QLatin1Char(',')))
                items.append(unescaped(item, m_version21));
            parts.append(joinedNonEmpty(items, QStringLiteral(" ")));
        }
        return parts;
    }

    // A card is never left without a surname while it has a name: without a family name the
    // surname is the full name, else the given names, else the organization. An order inside
    // a full name is not guessed.
    void setNames()
    {
        if (m_nameEncoded)
            return; // a family name, in bytes with the given names
        if (m_formattedEncoded)
            m_formattedName = cp1251::decode(m_scratch->formattedName).simplified();
        QString surname = m_name ? m_name->value(0) : QString();
        QString givenNames;
        if (m_name) { // the two kept parts joined by a blank
            const QString given = m_name->value(1).trimmed();
            const QString additional = m_name->value(2).trimmed();
            givenNames = given.isEmpty()        ? additional
                         : additional.isEmpty() ? given
                                                : given + QLatin1Char(' ') + additional;
        }
        if (surname.isEmpty()) {
            QString from;
            if (!m_formattedName.isEmpty()) {
                surname = m_formattedName;
                from = QStringLiteral("полное имя");
                if (containsEveryWord(surname, givenNames))
                    givenNames.clear();
            } else if (!givenNames.isEmpty()) {
                surname = givenNames;
                givenNames.clear();
                from = QStringLiteral("имя");
            } else if (const QString organization = currentText(CardField::Organization)
                                                        .section(QStringLiteral("\r\n"), 0, 0)
                                                        .trimmed();
                       !organization.isEmpty()) {
                surname = organization;
                from = QStringLiteral("организация");
            }
            if (!from.isEmpty() && !m_exact[std::size_t(CardField::Surname)])
                note(QStringLiteral("нет фамилии, в фамилию записано %1 «%2»").arg(from, surname));
        }
        takeText(CardField::Surname) = std::move(surname);
        takeText(CardField::GivenNames) = std::move(givenNames);
    }

    static bool containsEveryWord(const QString& text, const QString& words)
    {
        const QStringList inText = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const QString& word : words.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            if (!inText.contains(word, Qt::CaseInsensitive))
                return false;
        return true;
    }

    void setEmail()
    {
        if (m_emails.isEmpty())
            return;
        qsizetype best = 0;
        for (qsizetype i = 1; i < m_emails.size(); ++i)
            if (m_emails[i].first < m_emails[best].first)
                best = i;
        takeText(CardField::EMail) = m_emails[best].second;
        QStringList others;
        for (qsizetype i = 0; i < m_emails.size(); ++i)
            if (i != best)
                others.append(m_emails[i].second);
        if (!others.isEmpty() && !m_exact[std::size_t(CardField::EMail)]) {
            QString text =
                QStringLiteral("другие адреса e-mail пропущены: %1").arg(others.join(", "));
            if (m_moreEmails > 0)
                text += QStringLiteral(" и ещё %1").arg(m_moreEmails);
            note(text);
        }
    }

    bool m_transcoded = false;
    bool m_fast = true;
    bool m_bytes = true;
    bool m_started = false;
    VCardEncodedContact* m_encoded;
    EncodedScratch* m_scratch;
    // What the byte way took: N with a family name, FN, BDAY and one e-mail address.
    bool m_nameEncoded = false;
    bool m_formattedEncoded = false;
    bool m_birthDateEncoded = false;
    bool m_emailEncoded = false;
    int m_emailPreference = 0;
    bool m_version21 = false;
    VCardContact m_contact;
    std::optional<QStringList> m_name;
    QString m_formattedName;
    QString m_birthDate;
    QList<std::pair<int, QString>> m_emails;
    qsizetype m_moreEmails = 0;
    std::array<std::optional<QString>, cardformat::FieldCount> m_exact;
};

// One line of the input as read, without its line break. Beyond the limit only its first bytes
// are kept, and its size and last two bytes are still known.
struct PhysicalLine
{
    QByteArray bytes;
    qsizetype size = 0;
    bool overlong = false;
    char tail[2] = {0, 0}; // the last two bytes, the last one at [1]

    char last() const { return size > 0 ? tail[1] : 0; }
    bool startsWithBlank() const
    {
        return !bytes.isEmpty() && (bytes.front() == ' ' || bytes.front() == '\t');
    }
};

QString sizeText(qsizetype bytes)
{
    if (bytes % MaxPropertySize == 0)
        return QStringLiteral("%1 МиБ").arg(bytes / MaxPropertySize);
    return QStringLiteral("%1 байт").arg(bytes);
}

} // namespace

struct VCardReader::State
{
    Source source;
    qsizetype limit = MaxPropertySize;
    QByteArray block;
    QByteArrayView window; // the bytes at hand: the block, or the whole input held in memory
    qsizetype position = 0;
    bool first = true; // the first line, which may start with a byte order mark
    bool ended = false;
    int error = 0;
    // A file in UTF-16 or UTF-32, known by its byte order mark, is read as UTF-8 block by block.
    bool orderMarkChecked = false;
    bool transcoded = false;
    std::optional<QStringDecoder> decoder;
    QByteArrayView held; // the input held whole, when it has to be transcoded
    qsizetype heldTaken = 0;

    // The logical line: physical lines joined by folding and by quoted-printable soft breaks.
    // The line after it, read to see whether it continues; both buffers are kept from line to line.
    PhysicalLine pending;
    bool hasPending = false;
    PhysicalLine following;
    QByteArray line;
    bool overlong = false;
    char last = 0;
    bool version21 = false;
    // The part before the first colon outside quotes, looked through once as the line grows.
    qsizetype scanned = 0;
    bool headDone = false;
    bool quoted = false;
    bool quotedPrintable = false;

    bool fast = true;  // false: the general decoding only, for the tests that compare the two
    Property property; // the logical line's property, its buffers kept from line to line
    std::optional<ContactBuilder> current;
    VCardEncodedContact encodedCard; // the fields the builder keeps as bytes, reused card to card
    EncodedScratch scratch;
    bool isVCard = false;
    QStringList notes;

    qint64 read(char* data, qint64 size);
    bool fill();
    void checkOrderMark(qint64& size);
    bool readPhysical(PhysicalLine& physical);
    void keep(PhysicalLine& physical, QByteArrayView chunk) const;
    void startLine(PhysicalLine& physical);
    void append(const PhysicalLine& physical, qsizetype skipped);
    void scanHead();
    bool nextLogical();
    void passOver();
    bool wholeLineInWindow();
    void noteVersion(QByteArrayView text);
    std::optional<VCardContact> nextContact();

    // The logical line to parse: `line`, or a line that lies whole in the window, not copied.
    QByteArrayView logical;
};

qint64 VCardReader::State::read(char* data, qint64 size)
{
    qint64 n = -1;
    do
        n = source(data, size);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        error = errno ? errno : EIO;
        n = 0;
    }
    return n;
}

// The first bytes decide: a UTF-16 or UTF-32 order mark starts the decoder.
void VCardReader::State::checkOrderMark(qint64& size)
{
    orderMarkChecked = true;
    while (size > 0 && size < 4) {
        const qint64 more = read(block.data() + size, BlockSize - size);
        if (more <= 0)
            break;
        size += more;
    }
    const std::optional<QStringConverter::Encoding> encoding =
        QStringConverter::encodingForData(QByteArrayView(block.constData(), size));
    if (encoding && *encoding != QStringConverter::Utf8) {
        decoder.emplace(*encoding); // which drops the order mark
        transcoded = true;
    }
}

bool VCardReader::State::fill()
{
    if (ended)
        return false;
    block.resize(BlockSize);
    qint64 n = read(block.data(), BlockSize);
    if (!orderMarkChecked)
        checkOrderMark(n);
    block.resize(n);
    ended = n == 0;
    if (decoder) // at most three bytes of UTF-8 for each two bytes read
        block = QString(decoder->decode(block)).toUtf8();
    window = block;
    position = 0;
    return !ended;
}

void VCardReader::State::keep(PhysicalLine& physical, QByteArrayView chunk) const
{
    if (chunk.isEmpty())
        return;
    if (!physical.overlong && physical.bytes.size() + chunk.size() <= limit)
        physical.bytes.append(chunk);
    else
        physical.overlong = true;
    physical.size += chunk.size();
    physical.tail[0] = chunk.size() >= 2 ? chunk[chunk.size() - 2] : physical.tail[1];
    physical.tail[1] = chunk.back();
}

bool VCardReader::State::readPhysical(PhysicalLine& physical)
{
    physical.bytes.resize(0); // keeps its buffer
    physical.size = 0;
    physical.overlong = false;
    physical.tail[0] = physical.tail[1] = 0;
    bool any = false;
    for (;;) {
        if (position >= window.size()) {
            if (!fill())
                break;
            continue;
        }
        any = true;
        const char* begin = window.data() + position;
        const qsizetype left = window.size() - position;
        const auto* newline = static_cast<const char*>(std::memchr(begin, '\n', size_t(left)));
        const qsizetype taken = newline ? newline - begin : left;
        keep(physical, QByteArrayView(begin, taken));
        position += taken + (newline ? 1 : 0);
        if (newline)
            break;
    }
    if (!any)
        return false;
    if (first) {
        first = false;
        if (physical.bytes.startsWith("\xEF\xBB\xBF")) {
            physical.bytes.remove(0, 3);
            physical.size -= 3;
        }
    }
    // CR LF, and CR CR LF as some programs write it, are one line end.
    for (int i = 0; i < 2 && physical.last() == '\r'; ++i) {
        if (!physical.overlong)
            physical.bytes.chop(1);
        --physical.size;
        physical.tail[1] = physical.tail[0];
        physical.tail[0] = physical.bytes.size() >= 2 && !physical.overlong
                               ? physical.bytes[physical.bytes.size() - 2]
                               : 0;
    }
    return true;
}

// Takes the physical line's bytes over, leaving it the old line's buffer to fill next.
void VCardReader::State::startLine(PhysicalLine& physical)
{
    line.swap(physical.bytes);
    overlong = physical.overlong;
    last = physical.last();
    scanned = 0;
    headDone = false;
    quoted = false;
    quotedPrintable = false;
    scanHead();
    if (!overlong)
        noteVersion(line);
}

void VCardReader::State::noteVersion(QByteArrayView text)
{
    // Most lines start otherwise; BDAY goes no further than its second letter.
    if (text.size() < 8 || asciiUpper(text[1]) != 'E')
        return;
    const char initial = asciiUpper(text.front());
    if (initial != 'B' && initial != 'V')
        return;
    // As most files write them, then in any case.
    if ((text.size() >= 11 && std::memcmp(text.data(), "BEGIN:VCARD", 11) == 0) ||
        startsWithNoCase(text, QLatin1StringView("BEGIN:VCARD")))
        version21 = false;
    else if (std::memcmp(text.data(), "VERSION:", 8) == 0 ||
             startsWithNoCase(text, QLatin1StringView("VERSION:")))
        version21 = text.sliced(8).trimmed() == "2.1";
}

// Most lines are neither folded nor long and lie whole in the block read: such a line is parsed
// where it lies. The byte after its line end must be in the block too, to show that no folded
// line continues it; a line that may end in a quoted-printable soft break takes the long way.
bool VCardReader::State::wholeLineInWindow()
{
    if (first || position >= window.size())
        return false;
    const char* const begin = window.data() + position;
    const char* const end = window.data() + window.size();
    // The physical line at `from` without its line end, and where the next one starts; false
    // when that byte is not in the window, or when the line may end in a quoted-printable soft
    // break.
    const auto physical = [&](const char* from, QByteArrayView& text, const char*& next) {
        const auto* newline =
            static_cast<const char*>(std::memchr(from, '\n', std::size_t(end - from)));
        if (!newline || newline + 1 >= end)
            return false;
        text = QByteArrayView(from, newline - from);
        // CR LF, and CR CR LF, are one line end, as readPhysical() takes them.
        for (int i = 0; i < 2 && text.endsWith('\r'); ++i)
            text.chop(1);
        next = newline + 1;
        return !text.endsWith('=');
    };
    QByteArrayView text;
    const char* next = nullptr;
    if (!physical(begin, text, next) || next - 1 - begin > limit)
        return false;
    if (*next != ' ' && *next != '\t') { // not folded: most lines
        position = next - window.data();
        logical = text;
        overlong = false;
        noteVersion(text);
        return true;
    }
    if (!fast)
        return false; // the tests compare the long way's unfolding with this one
    // Folded, and all of it in the window: unfolded into the line buffer as the long way does,
    // the version noted from the first physical line.
    noteVersion(text);
    line.resize(0);
    line.append(text);
    qsizetype taken = next - begin;
    while (*next == ' ' || *next == '\t') {
        const char* const from = next;
        if (!physical(from, text, next))
            return false;
        taken += next - from;
        if (taken > limit)
            return false; // to be passed over the long way
        // 2.1 keeps the blank of a folded line, 3.0 and 4.0 drop it.
        line.append(text.sliced(version21 ? 0 : 1));
    }
    position = next - window.data();
    logical = line;
    overlong = false;
    return true;
}

void VCardReader::State::append(const PhysicalLine& physical, qsizetype skipped)
{
    const qsizetype added = physical.size - skipped;
    if (added <= 0)
        return;
    if (!overlong && !physical.overlong && line.size() + added <= limit) {
        line.append(QByteArrayView(physical.bytes).sliced(skipped));
        scanHead();
    } else {
        overlong = true;
    }
    last = physical.last();
}

void VCardReader::State::scanHead()
{
    if (headDone)
        return;
    const qsizetype from = scanned;
    qsizetype i = scanned;
    for (; i < line.size(); ++i) {
        if (line[i] == '"') {
            quoted = !quoted;
        } else if (line[i] == ':' && !quoted) {
            headDone = true;
            break;
        }
    }
    scanned = i;
    // Only the new part, with room for a name that began before it.
    const QLatin1StringView name("QUOTED-PRINTABLE");
    const qsizetype start = std::max<qsizetype>(0, from - (name.size() - 1));
    const QByteArrayView part = QByteArrayView(line).sliced(start, i - start);
    // Most heads hold no "Q" at all; the search runs only where one does.
    if (!quotedPrintable && (part.contains('Q') || part.contains('q')))
        quotedPrintable = QLatin1StringView(part).contains(name, Qt::CaseInsensitive);
}

bool VCardReader::State::nextLogical()
{
    if (!hasPending && wholeLineInWindow())
        return true;
    if (!hasPending && !readPhysical(pending))
        return false;
    startLine(pending);
    hasPending = false;
    PhysicalLine& next = following;
    for (;;) {
        const bool softBreak = last == '=' && quotedPrintable;
        // A line that does not continue this one is left unread when its first byte shows it.
        if (!softBreak && position < window.size() && window[position] != ' ' &&
            window[position] != '\t')
            break;
        if (!readPhysical(next))
            break;
        const bool continues = next.startsWithBlank();
        if (softBreak) {
            // The "=" goes; 2.1 keeps the blank of a folded line, 3.0 and 4.0 drop it.
            if (!overlong) {
                line.chop(1);
                scanned = std::min(scanned, line.size()); // the head may not have ended yet
            }
            last = !overlong && !line.isEmpty() ? line.back() : 0;
            append(next, continues && !version21 ? 1 : 0);
        } else if (continues) {
            append(next, version21 ? 0 : 1);
        } else {
            std::swap(pending, following);
            hasPending = true;
            break;
        }
    }
    logical = line;
    return true;
}

void VCardReader::State::passOver()
{
    QByteArrayView head = logical;
    for (const char end : {':', ';'})
        if (const qsizetype at = head.indexOf(end); at >= 0)
            head = head.first(at);
    QString name =
        QString::fromLatin1(head.first(std::min<qsizetype>(head.size(), 40))).trimmed().toUpper();
    const QString text =
        QStringLiteral("свойство «%1» длиннее %2 пропущено").arg(name, sizeText(limit));
    if (current)
        current->note(text);
    else
        notes.append(text);
}

VCardReader::VCardReader(Source source, qsizetype maxPropertySize) : m_state(new State)
{
    m_state->source = std::move(source);
    m_state->limit = std::max<qsizetype>(maxPropertySize, 1);
}

VCardReader::VCardReader(QByteArrayView bytes, qsizetype maxPropertySize) : m_state(new State)
{
    State& s = *m_state;
    s.limit = std::max<qsizetype>(maxPropertySize, 1);
    const std::optional<QStringConverter::Encoding> encoding =
        QStringConverter::encodingForData(bytes.first(std::min<qsizetype>(bytes.size(), 4)));
    if (!encoding || *encoding == QStringConverter::Utf8) {
        // The whole input is the one block there is.
        s.window = bytes;
        s.ended = true;
        s.orderMarkChecked = true;
        return;
    }
    // Read in blocks like a stream, to be transcoded on the way.
    s.held = bytes;
    s.source = [&s](char* data, qint64 size) {
        const qint64 taken = std::min<qint64>(size, s.held.size() - s.heldTaken);
        if (taken > 0)
            std::memcpy(data, s.held.data() + s.heldTaken, std::size_t(taken));
        s.heldTaken += taken;
        return taken;
    };
}

VCardReader::~VCardReader() = default;

std::optional<VCardContact> VCardReader::State::nextContact()
{
    State& s = *this;
    while (s.nextLogical()) {
        if (s.overlong) {
            s.passOver();
            continue;
        }
        Property& property = s.property;
        if (!(s.fast ? parseLine(s.logical, property) : parseLineGeneral(s.logical, property)))
            continue;
        const Kind kind = s.fast ? kindOf(property) : kindOfGeneral(property);
        const bool begin = kind == Kind::Begin;
        const bool end = kind == Kind::End;
        if ((begin || end) && isVCardValue(property.value)) {
            std::optional<VCardContact> done;
            if (s.current) // with BEGIN: an unfinished card, kept with what it had
                done = s.current->finish();
            s.current.reset();
            if (begin) {
                s.current.emplace(s.transcoded, s.fast, s.encodedCard, s.scratch);
                s.isVCard = true;
            }
            if (done)
                return done;
        } else if (s.current) {
            s.current->add(property, begin || end ? Kind::Other : kind); // BEGIN:VCALENDAR
        }
    }
    if (!s.current)
        return std::nullopt;
    std::optional<VCardContact> done = s.current->finish();
    s.current.reset();
    return done;
}

std::optional<VCardContact> VCardReader::next()
{
    std::optional<VCardContact> contact = m_state->nextContact();
    if (!contact)
        return contact;
    VCardEncodedContact& card = m_state->encodedCard;
    card.contact = std::move(*contact);
    return std::move(card).decoded();
}

const VCardEncodedContact* VCardReader::nextEncoded()
{
    std::optional<VCardContact> contact = m_state->nextContact();
    if (!contact)
        return nullptr;
    m_state->encodedCard.contact = std::move(*contact);
    return &m_state->encodedCard;
}

QString VCardEncodedContact::text(CardField field) const
{
    const std::size_t f = std::size_t(field);
    return isEncoded[f] ? cp1251::decode(encoded[f]) : contact.fields[f];
}

VCardContact VCardEncodedContact::decoded() &&
{
    for (std::size_t f = 0; f < isEncoded.size(); ++f)
        if (isEncoded[f] && !encoded[f].isEmpty())
            contact.fields[f] = cp1251::decode(encoded[f]);
    return std::move(contact);
}

bool VCardReader::isVCard() const
{
    return m_state->isVCard;
}

QStringList VCardReader::notes() const
{
    return m_state->notes;
}

void VCardReader::setGeneralDecodingOnly(bool general)
{
    m_state->fast = !general;
}

int VCardReader::error() const
{
    return m_state->error;
}

VCardReadResult readVCards(QByteArrayView bytes)
{
    VCardReader reader(bytes);
    VCardReadResult result;
    while (std::optional<VCardContact> contact = reader.next())
        result.contacts.append(std::move(*contact));
    result.isVCard = reader.isVCard();
    result.notes = reader.notes();
    return result;
}
