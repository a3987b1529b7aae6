#pragma once

// Windows-1251 by our own table, so card files read the same on every system.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace cp1251 {

// Every byte maps to one character; bytes without a character in the code page (0x98)
// decode to U+FFFD.
QString decode(QByteArrayView bytes);
QChar decodeByte(unsigned char byte);

// The text composed (NFC), so a letter typed as base and combining mark (и + U+0306) is the
// one character the code page holds (й).
QString composed(QStringView text);

// Encodes the composed text. Characters the code page cannot hold become '?'. Callers that
// must not lose text check firstUnencodable() first.
QByteArray encode(QStringView text);
bool canEncode(QChar ch);
// Encodes a text of the code page's own characters into `out`, text.size() bytes, in one pass;
// false, with `out` partly written, when a character is not one of them.
bool encodeOwnCharacters(QStringView text, char* out);
// The byte of `ch` alone, not composed; -1 when the code page has none.
int encodeChar(QChar ch);
// Index, in the composed text, of the first character the code page cannot hold, or -1.
qsizetype firstUnencodable(QStringView text);
// That character whole (both halves of a surrogate pair), or an empty string.
QString firstUnencodableCharacter(QStringView text);

} // namespace cp1251
