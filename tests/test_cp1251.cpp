/*
 * Checks the cp1251 codec against glibc's iconv and against fixed cases. Each of the 256 bytes
 * must decode the way iconv decodes it. Each decodable character must encode back to its own byte
 * through both encode and encodeOwnCharacters. Unencodable characters must become one '?' per code
 * point, and firstUnencodable must report the UTF-16 index of the first such character, or -1. The
 * table tests pair a _data method that adds rows with a method that QFETCHes and checks one row at
 * a time.
 */
#include "store/cp1251.h"

#include <QTest>

#include <iconv.h>

#include <memory>

using namespace Qt::StringLiterals;

class TestCp1251 : public QObject
{
    Q_OBJECT

private slots:
    void decodeMatchesIconvForEveryByte();
    void encodeRoundTripsEveryCharacter();
    void encodeReplacesUnencodable_data();
    void encodeReplacesUnencodable();
    void decodeString();
    void firstUnencodable_data();
    void firstUnencodable();
};

namespace {

// Deleter for the Iconv handle: unique_ptr calls it when the handle goes out of scope, so the
// descriptor is also closed when a failed QCOMPARE returns from the test early.
struct IconvCloser
{
    void operator()(iconv_t cd) const { iconv_close(cd); }
};
using Iconv = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser>;

// glibc's view of one byte, or a null string when it rejects the byte.
QString iconvDecode(iconv_t cd, unsigned char byte)
{
    iconv(cd, nullptr, nullptr, nullptr, nullptr); // reset the shift state
    char in[1] = {static_cast<char>(byte)};
    // Eight bytes are more than the four of the longest UTF-8 sequence, so a conversion of one
    // byte never fails for lack of room.
    char out[8] = {};
    char* inPtr = in;
    char* outPtr = out;
    size_t inLeft = 1;
    size_t outLeft = sizeof out;
    // (size_t)-1 is iconv's failure return. A null QString tells the caller that glibc has no
    // character for the byte, which differs from an empty but non-null result.
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1))
        return QString();
    // outPtr has moved past the bytes written, so the difference is the UTF-8 length of the one
    // character.
    return QString::fromUtf8(out, outPtr - out);
}

} // namespace

void TestCp1251::decodeMatchesIconvForEveryByte()
{
    const Iconv cd(iconv_open("UTF-8", "CP1251"));
    // iconv_open returns (iconv_t)-1 when the conversion is unknown; the test then fails instead
    // of skipping.
    QVERIFY2(cd.get() != reinterpret_cast<iconv_t>(-1), "glibc iconv has no CP1251");

    QList<int> rejected;
    for (int b = 0; b <= 0xFF; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        const QString expected = iconvDecode(cd.get(), byte);
        if (expected.isNull()) {
            rejected.append(b);
            continue;
        }
        // Each accepted byte must give one UTF-16 unit, which is what lets decodeByte return a
        // single QChar.
        QCOMPARE(expected.size(), 1);
        QCOMPARE(cp1251::decodeByte(byte), expected.at(0));
        // Decoding a one-byte array must agree with decodeByte for the same byte.
        QCOMPARE(cp1251::decode(QByteArray(1, static_cast<char>(byte))), expected);
    }
    // Exactly one byte, 0x98, is rejected by glibc; the codec maps it to U+FFFD instead of
    // failing.
    QCOMPARE(rejected, QList<int>{0x98});
    QCOMPARE(cp1251::decodeByte(0x98), QChar(QChar::ReplacementCharacter));
}

void TestCp1251::encodeRoundTripsEveryCharacter()
{
    int encodable = 0;
    for (int b = 0; b <= 0xFF; ++b) {
        const QChar ch = cp1251::decodeByte(static_cast<unsigned char>(b));
        if (b == 0x98) {
            QVERIFY(!cp1251::canEncode(ch)); // U+FFFD is no character of the code page
            continue;
        }
        QVERIFY2(cp1251::canEncode(ch), qPrintable(QString::number(b, 16)));
        // A one-character buffer is enough for encodeOwnCharacters here, because each character of
        // the code page is one byte.
        QCOMPARE(cp1251::encode(QString(ch)), QByteArray(1, static_cast<char>(b)));
        char own = 0;
        QVERIFY(cp1251::encodeOwnCharacters(QString(ch), &own));
        QCOMPARE(own, static_cast<char>(b));
        ++encodable;
    }
    // 255 is the 256 bytes less 0x98.
    QCOMPARE(encodable, 255);
}

void TestCp1251::encodeReplacesUnencodable_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("cyrillic") << u"Иванов"_s << QByteArray("\xC8\xE2\xE0\xED\xEE\xE2");
    QTest::newRow("yo and numero") << u"Ёё№"_s << QByteArray("\xA8\xB8\xB9");
    QTest::newRow("euro") << u"Ivan€"_s << QByteArray("Ivan\x88");
    QTest::newRow("crlf") << u"a\r\nb"_s << QByteArray("a\r\nb");
    // Replacement counts code points: the two CJK characters give two '?', while the emoji row
    // below, a surrogate pair of two UTF-16 units, gives one.
    QTest::newRow("cjk") << u"a日本b"_s << QByteArray("a??b");
    QTest::newRow("emoji is one character") << u"a😀b"_s << QByteArray("a?b");
    // A lone surrogate and U+FFFD are not characters of the code page either, so each becomes '?'.
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << QByteArray("?");
    QTest::newRow("replacement char") << QString(QChar(0xFFFD)) << QByteArray("?");
    QTest::newRow("empty") << QString() << QByteArray();
}

void TestCp1251::encodeReplacesUnencodable()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(cp1251::encode(text), bytes);
    // The one-pass encoding takes only texts that need no '?'.
    QByteArray own(text.size(), '\0');
    const bool whole = cp1251::encodeOwnCharacters(text, own.data());
    // No text in these rows holds a literal '?', so encodeOwnCharacters succeeds exactly on the
    // rows whose expected bytes have none.
    QCOMPARE(whole, !bytes.contains('?'));
    if (whole)
        QCOMPARE(own, bytes);
}

void TestCp1251::decodeString()
{
    // The trailing 0x98 decodes to U+FFFD in place, so decoding keeps one character per byte.
    QCOMPARE(cp1251::decode(QByteArray("\xCF\xE5\xF2\xF0\xEE\xE2 A1\x98")), u"Петров A1\uFFFD"_s);
    // An empty view decodes to a null QString.
    QCOMPARE(cp1251::decode(QByteArrayView()), QString());
    // NUL bytes are characters like any other.
    QCOMPARE(cp1251::decode(QByteArray("a\0b", 3)).size(), 3);
}

void TestCp1251::firstUnencodable_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("index");
    QTest::newRow("empty") << QString() << qsizetype(-1);
    QTest::newRow("russian") << u"Иванов"_s << qsizetype(-1);
    QTest::newRow("euro") << u"Ivan€"_s << qsizetype(-1);
    // Ukrainian letters, like the euro sign in the row above, are in the code page, so -1.
    QTest::newRow("ukrainian") << u"Ґїє"_s << qsizetype(-1);
    QTest::newRow("cjk") << u"日本"_s << qsizetype(0);
    // Indices count UTF-16 units: the emoji starts at 1. In the greek row "Иван " takes indices 0
    // to 4, so λ is at 5.
    QTest::newRow("emoji") << u"a😀"_s << qsizetype(1);
    QTest::newRow("greek") << u"Иван λ"_s << qsizetype(5);
    // U+FFFD is unencodable even though decode produces it for 0x98.
    QTest::newRow("replacement char") << u"ab\uFFFD"_s << qsizetype(2);
}

void TestCp1251::firstUnencodable()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, index);
    QCOMPARE(cp1251::firstUnencodable(text), index);
}

// QTEST_GUILESS_MAIN builds a QCoreApplication, enough for a codec with no widgets.
QTEST_GUILESS_MAIN(TestCp1251)
#include "test_cp1251.moc"
