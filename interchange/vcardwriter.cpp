#include "interchange/vcardwriter.h"

#include "interchange/birthdate.h"
#include "interchange/vcardproperty.h"
#include "interchange/vcardreader.h"
#include "store/cp1251.h"

#include <QUuid>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace {

constexpr int MaxLineOctets = 75;

// The namespace of our card UIDs, fixed once: a card's UID is its names' UUID in it.
const QUuid UidNamespace(QStringLiteral("6f0c5a4e-2b1d-4c8e-9a57-1e3d8840b26c"));

// Each byte of the card file's code page as UTF-8, and whether QString::trimmed() takes it for
// a blank, so a card is written from its bytes without a QString.
struct ByteTable
{
    // The UTF-8 bytes and, last, their count; a count of 0 for the bytes text() escapes.
    std::array<std::array<char, 4>, 256> packed{};
    std::array<std::array<char, 3>, 256> utf8{};
    std::array<quint8, 256> length{};
    std::array<bool, 256> blank{};
    // Escaped or a line break: "\\", ",", ";", CR and LF.
    std::array<bool, 256> special{};
    // Anything shapeOf() looks at: a control byte or a blank.
    std::array<bool, 256> shaping{};
    bool otherHighBlank = false;
};

// Made before main() rather than on first use, so a use costs no look at whether it is made yet.
const ByteTable madeByteTable = [] {
    ByteTable made;
    for (int b = 0; b < 256; ++b) {
        const QChar c = cp1251::decodeByte(static_cast<unsigned char>(b));
        const QByteArray utf8 = QString(c).toUtf8();
        made.length[std::size_t(b)] = quint8(utf8.size());
        for (qsizetype i = 0; i < utf8.size(); ++i)
            made.utf8[std::size_t(b)][std::size_t(i)] = utf8[i];
        made.blank[std::size_t(b)] = c.isSpace();
        made.special[std::size_t(b)] = b == '\\' || b == ',' || b == ';' || b == '\r' || b == '\n';
        made.shaping[std::size_t(b)] = b < 0x20 || made.blank[std::size_t(b)];
        for (int i = 0; i < 3; ++i)
            made.packed[std::size_t(b)][std::size_t(i)] = made.utf8[std::size_t(b)][std::size_t(i)];
        made.packed[std::size_t(b)][3] =
            made.special[std::size_t(b)] ? char(0) : char(made.length[std::size_t(b)]);
        // The quick test of a text's shape knows one blank beyond ASCII, the no-break space.
        if (b >= 0x80 && made.blank[std::size_t(b)] && b != 0xA0)
            made.otherHighBlank = true;
    }
    return made;
}();

const ByteTable& byteTable()
{
    return madeByteTable;
}

unsigned char byteAt(QByteArrayView text, qsizetype i)
{
    return static_cast<unsigned char>(text[i]);
}

// Content lines written straight into the output, folded so that no physical line exceeds 75
// octets and no UTF-8 sequence is split; a continuation starts with one blank. The bytes go
// into room made at the output's end, which done() gives back.
class ContentLines
{
public:
    explicit ContentLines(QByteArray& out) : m_out(out), m_table(byteTable())
    {
        m_written = out.size();
        grow();
    }
    ContentLines(const ContentLines&) = delete;
    ContentLines& operator=(const ContentLines&) = delete;
    ~ContentLines() { done(); }

    ContentLines& ascii(QByteArrayView text)
    {
        putAscii(text.data(), text.size());
        return *this;
    }
    // Text in the card file's bytes, escaped: any line break becomes "\n"; backslash, comma
    // and semicolon get a backslash.
    ContentLines& text(QByteArrayView raw)
    {
        const qsizetype size = raw.size();
        // Room for the longest the text can become, made once: three octets a byte and a fold
        // of three every 72 octets. A field is at most a few hundred bytes.
        reserve(int(size * 4 + 8));
        for (qsizetype i = 0; i < size;) {
            // No byte becomes more than three octets: as many bytes as surely fit on the line
            // go without a look at its end, which is where they would not fold either.
            const qsizetype sure = std::min(size, i + (m_room - m_used) / 3);
            // A local pointer: the bytes written through it could alias the members.
            char* at = m_at;
            const char* const bytes = raw.data();
            const auto& packedBytes = m_table.packed;
            for (; i < sure; ++i) {
                const std::array<char, 4>& packed =
                    packedBytes[static_cast<unsigned char>(bytes[i])];
                if (packed[3] != 0) {
                    std::memcpy(at, packed.data(), 4); // the room is there
                    at += packed[3];
                    continue;
                }
                *at++ = '\\';
                if (bytes[i] != '\r' && bytes[i] != '\n') {
                    *at++ = bytes[i];
                    continue;
                }
                *at++ = 'n';
                if (bytes[i] == '\r' && i + 1 < size && bytes[i + 1] == '\n')
                    ++i;
            }
            m_used += int(at - m_at);
            m_at = at;
            if (i >= size)
                break;
            const auto b = static_cast<unsigned char>(raw[i++]);
            if (b < 0x80 && !m_table.special[b]) {
                putByte(char(b));
            } else if (b == '\\' || b == ',' || b == ';') {
                putByte('\\');
                putByte(char(b));
            } else if (b == '\r' || b == '\n') {
                putByte('\\');
                putByte('n');
                if (b == '\r' && i < size && raw[i] == '\n')
                    ++i;
            } else {
                const int length = m_table.length[b];
                if (m_used + length > m_room)
                    fold();
                std::memcpy(m_at, m_table.utf8[b].data(), 3); // the room is there
                m_at += length;
                m_used += length;
            }
        }
        return *this;
    }
    void end()
    {
        reserve(2);
        *m_at++ = '\r';
        *m_at++ = '\n';
        m_used = 0;
        m_room = MaxLineOctets;
    }
    // Gives back the room not written.
    void done()
    {
        if (m_at)
            m_out.truncate(m_at - m_out.data());
        m_at = m_end = nullptr;
    }

private:
    // Room for any card's lines at once, so the room is made once a card.
    static constexpr qsizetype Room = 16 * 1024;

    void grow(qsizetype needed = 0)
    {
        const qsizetype written = m_at ? m_at - m_out.data() : m_written;
        m_out.resize(written + std::max(Room, needed));
        m_at = m_out.data() + written;
        m_end = m_out.data() + m_out.size();
    }
    void reserve(int size)
    {
        if (m_end - m_at < size + 3)
            grow(size + 3);
    }
    // One single-byte character, in room already made; a fold first when the line is full.
    void putByte(char b)
    {
        if (m_used == m_room)
            fold();
        *m_at++ = b;
        ++m_used;
    }
    // Single-byte characters: as many at once as the physical line takes.
    void putAscii(const char* bytes, qsizetype size)
    {
        while (size > 0) {
            if (m_used == m_room) {
                reserve(0);
                fold();
            }
            const int taken = int(std::min<qsizetype>(size, m_room - m_used));
            reserve(taken);
            copySmall(m_at, bytes, taken);
            m_at += taken;
            m_used += taken;
            bytes += taken;
            size -= taken;
        }
    }
    // Mostly a few bytes: copied in two overlapping moves of a fixed size rather than by a
    // library call.
    static void copySmall(char* to, const char* from, int size)
    {
        if (size >= 8 && size <= 16) {
            std::memcpy(to, from, 8);
            std::memcpy(to + size - 8, from + size - 8, 8);
        } else if (size >= 4 && size < 8) {
            std::memcpy(to, from, 4);
            std::memcpy(to + size - 4, from + size - 4, 4);
        } else if (size < 4) {
            for (int k = 0; k < size; ++k)
                to[k] = from[k];
        } else {
            std::memcpy(to, from, std::size_t(size));
        }
    }
    void fold()
    {
        *m_at++ = '\r';
        *m_at++ = '\n';
        *m_at++ = ' ';
        m_used = 0;
        m_room = MaxLineOctets - 1;
    }
    QByteArray& m_out;
    const ByteTable& m_table;
    qsizetype m_written = 0;
    char* m_at = nullptr;
    char* m_end = nullptr;
    int m_used = 0;
    int m_room = MaxLineOctets;
};

// The text without the blanks QString::trimmed() takes off its ends.
QByteArrayView trimmedBytes(QByteArrayView text)
{
    const ByteTable& table = byteTable();
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && table.blank[byteAt(text, begin)])
        ++begin;
    while (end > begin && table.blank[byteAt(text, end - 1)])
        --end;
    return text.sliced(begin, end - begin);
}

// Calls `line` for every line of the text, a line break being CR LF, CR or LF.
template <class Visit> void forEachLine(QByteArrayView text, Visit&& line)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        line(text.sliced(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    line(text.sliced(start));
}

// "yyyy-MM-dd", as QDate::toString writes it.
QByteArray isoDate(const QDate& date)
{
    const int year = date.year();
    if (year < 1 || year > 9999)
        return date.toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
    char text[10];
    const auto digits = [&text](int at, int value, int count) {
        for (int i = count - 1; i >= 0; --i, value /= 10)
            text[at + i] = char('0' + value % 10);
    };
    digits(0, year, 4);
    text[4] = '-';
    digits(5, date.month(), 2);
    text[7] = '-';
    digits(8, date.day(), 2);
    return QByteArray(text, 10);
}

// SHA-1 (FIPS 180-4) for a name-based UUID, done here on the stack: a card costs one or two
// blocks, and a general hash object costs more than they.
using Sha1State = std::array<quint32, 5>;

quint32 rotl(quint32 x, int n)
{
    return (x << n) | (x >> (32 - n));
}

// One 64-byte block into the state, in portable code.
void sha1Block(Sha1State& h, const quint8* block)
{
    std::array<quint32, 80> w;
    for (std::size_t t = 0; t < 16; ++t) {
        const quint8* word = block + t * 4;
        w[t] = quint32(word[0]) << 24 | quint32(word[1]) << 16 | quint32(word[2]) << 8 |
               quint32(word[3]);
    }
    for (std::size_t t = 16; t < 80; ++t)
        w[t] = rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    quint32 a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    // Four runs of twenty rounds, each with its own mixing function and constant.
    const auto rounds = [&](std::size_t from, quint32 k, auto mix) {
        for (std::size_t t = from; t < from + 20; ++t) {
            const quint32 next = rotl(a, 5) + mix(b, c, d) + e + k + w[t];
            e = d;
            d = c;
            c = rotl(b, 30);
            b = a;
            a = next;
        }
    };
    const auto parity = [](quint32 x, quint32 y, quint32 z) { return x ^ y ^ z; };
    rounds(0, 0x5A827999u, [](quint32 x, quint32 y, quint32 z) { return z ^ (x & (y ^ z)); });
    rounds(20, 0x6ED9EBA1u, parity);
    rounds(40, 0x8F1BBCDCu,
           [](quint32 x, quint32 y, quint32 z) { return (x & y) | (z & (x | y)); });
    rounds(60, 0xCA62C1D6u, parity);
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KARDOLIA_SHA_EXTENSIONS 1

// The processor's SHA extensions (and the SSSE3 and SSE4.1 they come with), asked once.
bool processorHasShaExtensions()
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || !(ecx & bit_SSSE3) || !(ecx & bit_SSE4_1))
        return false;
    return __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) && (ebx & bit_SHA);
}

// What the SHA extensions work on: A to D in one vector (A highest), the two E vectors they
// alternate between, and a ring of four vectors of message words.
struct Sha1Vectors
{
    __m128i abcd;
    __m128i e[2];
    __m128i m[4];
};

// Four rounds of group `G` (rounds 4G to 4G + 3) and the message schedule beside them.
template <int G>
__attribute__((target("sha,sse4.1,ssse3"))) inline void sha1Group(Sha1Vectors& v,
                                                                  const quint8* block)
{
    if constexpr (G < 4) { // each 16 bytes big-endian, the first word highest
        const __m128i order = _mm_set_epi64x(0x0001020304050607, 0x08090a0b0c0d0e0f);
        v.m[G] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * G)),
                                  order);
    }
    __m128i& current = v.e[G % 2];
    if constexpr (G == 0)
        current = _mm_add_epi32(current, v.m[0]);
    else
        current = _mm_sha1nexte_epu32(current, v.m[G % 4]);
    v.e[(G + 1) % 2] = v.abcd;
    // The message words of later groups; before all four vectors are loaded, the ones not yet
    // loaded take results that their load then replaces.
    if constexpr (G >= 1)
        v.m[(G + 1) % 4] = _mm_sha1msg2_epu32(v.m[(G + 1) % 4], v.m[G % 4]);
    v.abcd = _mm_sha1rnds4_epu32(v.abcd, current, G / 5);
    if constexpr (G >= 1) {
        v.m[(G + 3) % 4] = _mm_sha1msg1_epu32(v.m[(G + 3) % 4], v.m[G % 4]);
        v.m[(G + 2) % 4] = _mm_xor_si128(v.m[(G + 2) % 4], v.m[G % 4]);
    }
}

template <int... G>
__attribute__((target("sha,sse4.1,ssse3"))) inline void
sha1Groups(Sha1Vectors& v, const quint8* block, std::integer_sequence<int, G...>)
{
    (sha1Group<G>(v, block), ...);
}

// sha1Block() by the SHA extensions.
__attribute__((target("sha,sse4.1,ssse3"))) void sha1BlockWithShaExtensions(Sha1State& h,
                                                                            const quint8* block)
{
    Sha1Vectors v;
    v.abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h.data())), 0x1B);
    v.e[0] = _mm_set_epi32(int(h[4]), 0, 0, 0);
    v.e[1] = _mm_setzero_si128();
    for (__m128i& words : v.m)
        words = _mm_setzero_si128();
    const __m128i abcdBefore = v.abcd;
    const __m128i eBefore = v.e[0];
    sha1Groups(v, block, std::make_integer_sequence<int, 20>{});
    v.e[0] = _mm_sha1nexte_epu32(v.e[0], eBefore);
    v.abcd = _mm_add_epi32(v.abcd, abcdBefore);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h.data()), _mm_shuffle_epi32(v.abcd, 0x1B));
    h[4] = quint32(_mm_extract_epi32(v.e[0], 3));
}
#endif

bool useShaExtensions = [] {
#ifdef KARDOLIA_SHA_EXTENSIONS
    return processorHasShaExtensions();
#else
    return false;
#endif
}();

// The digest of a message of at most 119 bytes: one or two blocks with the padding.
std::array<quint8, 20> sha1(QByteArrayView message)
{
    Q_ASSERT(message.size() <= 119);
    std::array<quint8, 128> padded{};
    std::memcpy(padded.data(), message.data(), std::size_t(message.size()));
    padded[std::size_t(message.size())] = 0x80;
    const std::size_t blocks = message.size() + 9 <= 64 ? 1 : 2;
    const quint64 bits = quint64(message.size()) * 8;
    for (int i = 0; i < 8; ++i)
        padded[blocks * 64 - 1 - std::size_t(i)] = quint8(bits >> (8 * i));
    Sha1State h{0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    for (std::size_t block = 0; block < blocks; ++block) {
#ifdef KARDOLIA_SHA_EXTENSIONS
        if (useShaExtensions) {
            sha1BlockWithShaExtensions(h, padded.data() + block * 64);
            continue;
        }
#endif
        sha1Block(h, padded.data() + block * 64);
    }
    std::array<quint8, 20> digest;
    for (std::size_t i = 0; i < 20; ++i)
        digest[i] = quint8(h[i / 4] >> (24 - 8 * (i % 4)));
    return digest;
}

// The card's UID, its names' UUID (version 5, RFC 4122) in our namespace, as QUuid writes it
// without braces: 36 characters.
std::array<char, 36> uidOf(CardRecordView card)
{
    // The duplicate check's form of the names: the card file keeps no two cards with them.
    static const QByteArray space = UidNamespace.toRfc4122();
    char message[16 + 80];
    std::memcpy(message, space.constData(), 16);
    const QByteArrayView surname = card.rawText(CardField::Surname);
    const QByteArrayView given = card.rawText(CardField::GivenNames);
    const qsizetype fromSurname = std::min<qsizetype>(surname.size(), 80);
    const qsizetype fromGiven = std::min<qsizetype>(given.size(), 80 - fromSurname);
    std::memcpy(message + 16, surname.data(), std::size_t(fromSurname));
    std::memcpy(message + 16 + fromSurname, given.data(), std::size_t(fromGiven));
    std::array<quint8, 20> bytes = sha1(QByteArrayView(message, 16 + fromSurname + fromGiven));
    bytes[6] = quint8((bytes[6] & 0x0F) | 0x50); // version 5
    bytes[8] = quint8((bytes[8] & 0x3F) | 0x80); // the RFC 4122 variant
    std::array<char, 36> text;
    static constexpr char Hex[] = "0123456789abcdef";
    std::size_t at = 0;
    for (std::size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text[at++] = '-';
        text[at++] = Hex[bytes[i] >> 4];
        text[at++] = Hex[bytes[i] & 0x0F];
    }
    return text;
}

// The card's birth date as BDAY gives it, and whether reading BDAY back gives the text exactly.
struct BirthDate
{
    std::optional<QDate> born;
    bool exact = true;
    // BDAY's value when the card keeps the date in its own form, its digits moved about.
    std::array<char, 10> iso{};
    bool isoKnown = false;
};

// The standard properties of a card, without END.
void writeStandardLines(ContentLines& line, CardRecordView card, const BirthDate& birthDate)
{
    const QByteArrayView surname = card.rawText(CardField::Surname);
    const QByteArrayView givenNames = card.rawText(CardField::GivenNames);
    line.ascii("BEGIN:VCARD").end();
    line.ascii("VERSION:3.0").end();
    line.ascii("PRODID:-//Kardolia//Kardolia//RU").end();

    // N: the first given name, then the rest (the patronymic) as additional names.
    const qsizetype blank = givenNames.indexOf(' ');
    const QByteArrayView given = blank < 0 ? givenNames : givenNames.first(blank);
    const QByteArrayView additional = blank < 0 ? QByteArrayView() : givenNames.sliced(blank + 1);
    line.ascii("N:").text(surname).ascii(";").text(given).ascii(";").text(additional);
    line.ascii(";;").end();
    line.ascii("FN:");
    bool named = false;
    for (const QByteArrayView part : {trimmedBytes(surname), trimmedBytes(givenNames)}) {
        if (part.isEmpty())
            continue;
        if (named)
            line.ascii(" ");
        line.text(part);
        named = true;
    }
    line.end();
    const std::array<char, 36> uid = uidOf(card);
    line.ascii("UID:urn:uuid:").ascii(QByteArrayView(uid.data(), qsizetype(uid.size()))).end();

    if (const QByteArrayView org = card.rawText(CardField::Organization); !org.isEmpty())
        line.ascii("ORG:").text(org).end();
    if (const QByteArrayView title = card.rawText(CardField::Position); !title.isEmpty())
        line.ascii("TITLE:").text(title).end();
    forEachLine(card.rawText(CardField::Phone), [&](QByteArrayView phone) {
        if (!phone.isEmpty())
            line.ascii("TEL;TYPE=VOICE:").text(phone).end();
    });
    forEachLine(card.rawText(CardField::EMail), [&](QByteArrayView email) {
        if (!email.isEmpty())
            line.ascii("EMAIL;TYPE=INTERNET:").text(email).end();
    });
    // The address is free text: all of it goes into the street, the one component that takes
    // any text.
    if (const QByteArrayView address = card.rawText(CardField::Address); !address.isEmpty())
        line.ascii("ADR;TYPE=WORK:;;").text(address).ascii(";;;;").end();
    if (birthDate.isoKnown)
        line.ascii("BDAY:").ascii(QByteArrayView(birthDate.iso.data(), 10)).end();
    else if (birthDate.born)
        line.ascii("BDAY:").ascii(isoDate(*birthDate.born)).end();
    if (const QByteArrayView comments = card.rawText(CardField::Comments); !comments.isEmpty())
        line.ascii("NOTE:").text(comments).end();
}

BirthDate birthDateOf(QByteArrayView raw)
{
    if (raw.isEmpty())
        return {};
    // "12.03.1970", the form the card keeps, without the general parse.
    const auto digit = [&](qsizetype i) { return raw[i] >= '0' && raw[i] <= '9'; };
    const auto number = [&](qsizetype from, qsizetype length) {
        int value = 0;
        for (qsizetype i = from; i < from + length; ++i)
            value = value * 10 + (raw[i] - '0');
        return value;
    };
    if (raw.size() == 10 && raw[2] == '.' && raw[5] == '.' && digit(0) && digit(1) && digit(3) &&
        digit(4) && digit(6) && digit(7) && digit(8) && digit(9)) {
        const QDate date(number(6, 4), number(3, 2), number(0, 2));
        if (date.isValid()) {
            // Four digits of a year from 1 on, as isoDate() would write them.
            BirthDate known{
                date,
                true,
                {raw[6], raw[7], raw[8], raw[9], '-', raw[3], raw[4], '-', raw[0], raw[1]},
                true};
            return known;
        }
    }
    const QString text = cp1251::decode(raw);
    BirthDate date;
    date.born = parseWrittenDate(text);
    const QString back = date.born
                             ? birthDateFromVCard(date.born->toString(QStringLiteral("yyyy-MM-dd")))
                             : QString();
    date.exact = back == text;
    return date;
}

// What a text looks like, byte by byte, to the rules below.
struct TextShape
{
    bool controls = false;   // a control byte other than CR and LF
    bool breaks = false;     // any CR or LF
    bool bareBreak = false;  // a CR without its LF, or an LF without its CR
    bool emptyLine = false;  // a line break at either end, or two in a row
    bool edgeBlank = false;  // a blank at either end
    bool otherBlank = false; // a blank that is not 0x20, or two 0x20 in a row
};

constexpr std::uint64_t everyByte(unsigned char byte)
{
    return 0x0101010101010101u * byte;
}

// Whether no byte of `text` is a control byte or a blank other than a single 0x20: nothing
// but its ends for shapeOf() to look at. Eight bytes at a time.
bool onlyLoneSpaces(QByteArrayView text)
{
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* at = begin;
    for (; end - at >= 8; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, at, sizeof word);
        const std::uint64_t noBreakSpaces = word ^ everyByte(0xA0);
        // A byte below 0x20, and a byte 0xA0: exact tests for any such byte.
        if (((word - everyByte(0x20)) & ~word & everyByte(0x80)) != 0 ||
            ((noBreakSpaces - everyByte(1)) & ~noBreakSpaces & everyByte(0x80)) != 0)
            return false;
        // Each blank 0x20 marked by its high bit, exactly; two marks a byte apart are two
        // blanks in a row, as are a blank that ends a word and one that starts the next.
        const std::uint64_t blanks = word ^ everyByte(0x20);
        const std::uint64_t marks =
            ~(((blanks & everyByte(0x7F)) + everyByte(0x7F)) | blanks | everyByte(0x7F));
        if ((marks & (marks >> 8)) != 0 || (at > begin && at[-1] == ' ' && at[0] == ' '))
            return false;
    }
    for (; at < end; ++at) {
        const auto c = static_cast<unsigned char>(*at);
        if (c < 0x20 || c == 0xA0 || (c == ' ' && at > begin && at[-1] == ' '))
            return false;
    }
    return true;
}

TextShape shapeOf(QByteArrayView text)
{
    const ByteTable& table = byteTable();
    TextShape shape;
    if (text.isEmpty())
        return shape;
    shape.edgeBlank = table.blank[byteAt(text, 0)] || table.blank[byteAt(text, text.size() - 1)];
    if (!table.otherHighBlank && onlyLoneSpaces(text))
        return shape; // most texts
    for (qsizetype i = 0; i < text.size(); ++i) {
        const unsigned char c = byteAt(text, i);
        if (!table.shaping[c])
            continue; // most bytes
        if (c == '\r' || c == '\n') {
            shape.breaks = true;
            if (c == '\r' ? i + 1 == text.size() || text[i + 1] != '\n'
                          : i == 0 || text[i - 1] != '\r')
                shape.bareBreak = true;
            if (i == 0 || i + 1 == text.size() || (c == '\n' && text[i + 1] == '\r'))
                shape.emptyLine = true;
        } else if (c < 0x20) {
            shape.controls = true;
        }
        if (table.blank[c] && (c != ' ' || (i > 0 && text[i - 1] == ' ')))
            shape.otherBlank = true;
    }
    return shape;
}

// `prefix` is ASCII letters and ':', lower case; a byte beyond ASCII never equals one of them in
// any case.
bool startsWithNoCase(QByteArrayView text, QByteArrayView prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        const char c = text[i];
        if ((c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c) != prefix[i])
            return false;
    }
    return true;
}

// Whether reading the standard properties gives back every text of the card exactly, judged
// from its bytes alone. It says yes only where that is plain; any other card is read back.
bool standardLinesAreExact(CardRecordView card, const BirthDate& birthDate)
{
    const auto shape = [&](CardField field) { return shapeOf(card.rawText(field)); };
    const QByteArrayView surname = card.rawText(CardField::Surname);
    const TextShape s = shape(CardField::Surname);
    if (surname.isEmpty() || s.controls || s.breaks || s.edgeBlank)
        return false;
    const TextShape g = shape(CardField::GivenNames);
    if (g.controls || g.breaks || g.edgeBlank || g.otherBlank)
        return false;
    // Trimmed, line breaks as CR LF.
    for (const CardField field : {CardField::Organization, CardField::Address}) {
        const TextShape t = shape(field);
        if (t.controls || t.bareBreak || t.edgeBlank)
            return false;
    }
    // Line breaks as CR LF.
    for (const CardField field : {CardField::Position, CardField::Comments}) {
        const TextShape t = shape(field);
        if (t.controls || t.bareBreak)
            return false;
    }
    // One property a line: no empty line, none that loses a scheme.
    const QByteArrayView phone = card.rawText(CardField::Phone);
    const TextShape p = shapeOf(phone);
    if (p.controls || p.bareBreak || p.emptyLine)
        return false;
    bool schemeLost = false;
    forEachLine(phone, [&](QByteArrayView one) { schemeLost |= startsWithNoCase(one, "tel:"); });
    if (schemeLost)
        return false;
    // Only the first address is kept.
    const QByteArrayView email = card.rawText(CardField::EMail);
    const TextShape e = shapeOf(email);
    if (e.controls || e.breaks || startsWithNoCase(email, "mailto:"))
        return false;
    return birthDate.exact;
}

} // namespace

void appendVCard(QByteArray& out, CardRecordView card)
{
    const qsizetype start = out.size();
    const BirthDate birthDate = birthDateOf(card.rawText(CardField::BirthDate));
    if (standardLinesAreExact(card, birthDate)) { // most cards: their lines in one room
        ContentLines line(out);
        writeStandardLines(line, card, birthDate);
        line.ascii("END:VCARD").end();
        return;
    }
    {
        ContentLines line(out);
        writeStandardLines(line, card, birthDate);
    }
    // Whatever the standard properties do not give back exactly travels in a property of ours
    // as well, so an import restores the card as it was.
    {
        const QByteArray written =
            QByteArrayView(out).sliced(start).toByteArray() + "END:VCARD\r\n";
        const VCardReadResult back = readVCards(written);
        const CardFieldTexts readBack =
            back.contacts.isEmpty() ? CardFieldTexts{} : back.contacts.first().fields;
        ContentLines line(out);
        for (int f = 0; f < cardformat::FieldCount; ++f) {
            const CardField field = CardField(f);
            const QByteArrayView raw = card.rawText(field);
            if (fieldText(readBack, field) != cp1251::decode(raw))
                line.ascii(exactTextPropertyName(field).toLatin1()).ascii(":").text(raw).end();
        }
    }
    ContentLines(out).ascii("END:VCARD").end();
}

bool useProcessorSha1(bool use)
{
#ifdef KARDOLIA_SHA_EXTENSIONS
    const bool was = useShaExtensions;
    useShaExtensions = use && processorHasShaExtensions();
    return was;
#else
    Q_UNUSED(use);
    return false;
#endif
}

QByteArray writeVCard(const CardRecord& card)
{
    QByteArray out;
    appendVCard(out, card);
    return out;
}

QByteArray writeVCards(const QList<CardRecord>& cards)
{
    QByteArray out;
    for (const CardRecord& card : cards)
        appendVCard(out, card);
    return out;
}
