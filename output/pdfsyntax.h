#pragma once

// The pieces of PDF syntax the PDF writer and its fonts are written with.

#include <QByteArray>
#include <QString>

namespace pdfsyntax {

void appendInteger(QByteArray& out, long long value);
// A number with at most three decimals, without trailing zeros: "12.5", "-0.25", "600".
void appendReal(QByteArray& out, double value);
// Four upper-case hex digits: a glyph number or a UTF-16 unit.
void appendHex4(QByteArray& out, quint32 value);
// A text string of the document information: UTF-16 with its byte order mark, in hex.
QByteArray textString(const QString& text);
// "N 0 R"
QByteArray objectReference(int object);

} // namespace pdfsyntax
