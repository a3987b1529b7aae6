/*
 * Formats integers, reals, hex codes, text strings and object references as PDF bytes, appending
 * them to a caller's buffer.
 */
#include "output/pdfsyntax.h"

#include <array>
#include <charconv>
#include <cmath>

namespace pdfsyntax {

void appendInteger(QByteArray& out, long long value)
{
    // 24 bytes hold any long long with its sign; to_chars writes no terminator.
    std::array<char, 24> digits;
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    out.append(digits.data(), end - digits.data());
}

void appendReal(QByteArray& out, double value)
{
    // Rounding first makes the sign and the decimals come from one integer: -0.2504 becomes -250
    // and is written "-0.25", while -0.0004 becomes 0 and gets no minus sign.
    long long thousandths = std::llround(value * 1000.0);
    if (thousandths < 0) {
        out.append('-');
        thousandths = -thousandths;
    }
    appendInteger(out, thousandths / 1000);
    int fraction = int(thousandths % 1000);
    if (fraction == 0)
        return;
    out.append('.');
    // Writes tenths, hundredths and thousandths until the rest is zero: 12.05 gives 12050
    // thousandths, and the fraction 50 is written "05".
    for (int unit = 100; fraction != 0; unit /= 10) {
        out.append(char('0' + fraction / unit));
        fraction %= unit;
    }
}

void appendHex4(QByteArray& out, quint32 value)
{
    // Only the low 16 bits are written.
    static constexpr char Digits[] = "0123456789ABCDEF";
    const char hex[4] = {Digits[(value >> 12) & 0xF], Digits[(value >> 8) & 0xF],
                         Digits[(value >> 4) & 0xF], Digits[value & 0xF]};
    out.append(hex, 4);
}

QByteArray textString(const QString& text)
{
    // Each UTF-16 unit is written separately, so a character outside the Basic Multilingual Plane
    // becomes its two surrogate units.
    QByteArray out("<FEFF");
    for (const QChar c : text)
        appendHex4(out, c.unicode());
    out.append('>');
    return out;
}

QByteArray objectReference(int object)
{
    QByteArray out;
    appendInteger(out, object);
    out.append(" 0 R");
    return out;
}

} // namespace pdfsyntax
