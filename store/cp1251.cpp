#include "store/cp1251.h"

#include <array>

namespace cp1251 {
namespace {

constexpr char16_t Undefined = 0xFFFD;
constexpr char Replacement = '?';

// Bytes 0x80–0xFF. 0x98 has no character in the code page: U+FFFD.
// clang-format off
constexpr std::array<char16_t, 128> HighTable{{
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 0x80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 0x88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 0x90
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 0x98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // 0xA0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // 0xA8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // 0xB0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // 0xB8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, // 0xC0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, // 0xC8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, // 0xD0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, // 0xD8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, // 0xE0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, // 0xE8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, // 0xF0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, // 0xF8
}};
// clang-format on

// А–я (U+0410–U+044F) are bytes 0xC0–0xFF in order: encoded without a search.
constexpr char16_t CyrillicFirst = 0x0410;
constexpr char16_t CyrillicLast = 0x044F;

constexpr bool cyrillicInOrder()
{
    for (char16_t ch = CyrillicFirst; ch <= CyrillicLast; ++ch) {
        if (HighTable[0x40 + (ch - CyrillicFirst)] != ch)
            return false;
    }
    return true;
}
static_assert(cyrillicInOrder());

// The byte of `ch`, or -1 when the code page has none.
int byteOf(char16_t ch)
{
    if (ch < 0x80)
        return ch;
    if (ch >= CyrillicFirst && ch <= CyrillicLast)
        return 0xC0 + (ch - CyrillicFirst);
    if (ch == Undefined)
        return -1;
    for (std::size_t i = 0; i < 0x40; ++i) {
        if (HighTable[i] == ch)
            return 0x80 + static_cast<int>(i);
    }
    return -1;
}

} // namespace

QChar decodeByte(unsigned char byte)
{
    if (byte < 0x80)
        return QChar(byte);
    return QChar(HighTable[byte - 0x80]);
}

QString decode(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char b : bytes)
        *out++ = decodeByte(static_cast<unsigned char>(b));
    return text;
}

bool canEncode(QChar ch)
{
    return byteOf(ch.unicode()) >= 0;
}

int encodeChar(QChar ch)
{
    return byteOf(ch.unicode());
}

QString composed(QStringView text)
{
    // Only combining marks (U+0300 on) can compose; plain texts are taken as they are.
    for (const QChar ch : text) {
        if (ch.unicode() >= 0x0300)
            return text.toString().normalized(QString::NormalizationForm_C);
    }
    return text.toString();
}

namespace {

// Any other text: composed first, and a character the code page lacks as '?'.
QByteArray encodeComposed(QStringView original)
{
    const QString text = composed(original);
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        // A surrogate pair is one character outside the code page: one '?', not two.
        if (ch.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        const int b = byteOf(ch.unicode());
        bytes.append(b >= 0 ? static_cast<char>(b) : Replacement);
    }
    return bytes;
}

} // namespace

QByteArray encode(QStringView original)
{
    // A text of the code page's own characters is already composed: none of them is a mark or
    // composes with another.
    QByteArray direct(original.size(), Qt::Uninitialized);
    char* out = direct.data();
    for (const QChar ch : original) {
        const int b = byteOf(ch.unicode());
        if (b < 0)
            return encodeComposed(original);
        *out++ = static_cast<char>(b);
    }
    return direct;
}

bool encodeOwnCharacters(QStringView text, char* out)
{
    for (const QChar ch : text) {
        const int b = byteOf(ch.unicode());
        if (b < 0)
            return false;
        *out++ = static_cast<char>(b);
    }
    return true;
}

qsizetype firstUnencodable(QStringView original)
{
    const QString text = composed(original);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!canEncode(text[i]))
            return i;
    }
    return -1;
}

QString firstUnencodableCharacter(QStringView original)
{
    const QString text = composed(original);
    const qsizetype at = firstUnencodable(text);
    if (at < 0)
        return QString();
    // A character beyond U+FFFF is a surrogate pair: named whole, not by its first half.
    const bool pair =
        text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate();
    return text.mid(at, pair ? 2 : 1);
}

} // namespace cp1251
