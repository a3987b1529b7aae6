/*
 * Checks CardRecord's fixed-size byte layout against offsets written out by hand: nine fields,
 * each a length byte followed by a fixed-capacity area in the single-byte cp1251 encoding, then
 * three pad bytes and a little-endian record number at 732. Most tests build a record with setText
 * or fromBytes and then inspect raw bytes through bytes(). Records pre-filled with a non-zero byte
 * show which bytes a setter writes and which it leaves alone. The last tests cover
 * clearSpareBytes, byte round trips and the list key built from surname and given names.
 */
#include "store/cardrecord.h"

#include "store/cardlistkey.h"

#include "store/cp1251.h"

#include <QTest>

#include <limits>

using namespace Qt::StringLiterals;
using cardformat::RecordSize;

// Needed so QTest::addColumn and QFETCH can carry CardField values in data rows.
Q_DECLARE_METATYPE(CardField)

class TestCardRecord : public QObject
{
    Q_OBJECT

private slots:
    void startsZero();
    void fieldLayout_data();
    void fieldLayout();
    void literalOffsets();
    void recordNo_data();
    void recordNo();
    void fullOrganizationHasNoTerminator();
    void emptyField();
    void spareBytesAreIgnored();
    void lengthByteLargerThanField();
    void setTextZeroesLeftovers();
    void setTextCutsToCapacity();
    void setTextReplacesUnencodable();
    void clearSpareBytes();
    void bytesRoundTrip();
    void listKey_data();
    void listKey();
};

namespace {

// Casts to uchar so bytes such as 0xC6 or 200 compare as unsigned values, whatever the signedness
// of char.
uchar byteAt(const CardRecord& r, int offset)
{
    return static_cast<uchar>(r.bytes()[offset]);
}

// A record whose bytes are `fill` everywhere: every spare and pad byte holds something.
CardRecord filled(char fill)
{
    return CardRecord::fromBytes(QByteArray(RecordSize, fill));
}

// The distinct text the layout tests give field number i.
QString sampleText(int i)
{
    // Text length is 2i+3, from 3 for field 0 to 19 for field 8, so every text fits the smallest
    // capacity of 20. With one byte per character, its length byte equals text.size(). Example: i
    // = 0 gives "ЩаЩа" cut to "ЩаЩ".
    return (u"Щ"_s + QChar(u'a' + i)).repeated(i + 2).left(2 * i + 3);
}

} // namespace

void TestCardRecord::startsZero()
{
    const CardRecord r;
    QCOMPARE(r.bytes().size(), RecordSize);
    QCOMPARE(r.bytes(), QByteArray(RecordSize, '\0'));
    QCOMPARE(r.recordNo(), 0);
    QCOMPARE(r.text(CardField::Surname), QString());
}

// Each offset is the previous offset plus one length byte plus the previous capacity, for example
// Position at 0 + 1 + 60 = 61.
void TestCardRecord::fieldLayout_data()
{
    // Offsets and capacities of the file format written out by hand, not taken from cardformat.
    QTest::addColumn<CardField>("field");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("capacity");
    QTest::newRow("Organization") << CardField::Organization << 0 << 60;
    QTest::newRow("Position") << CardField::Position << 61 << 60;
    QTest::newRow("Phone") << CardField::Phone << 122 << 60;
    QTest::newRow("BirthDate") << CardField::BirthDate << 183 << 20;
    QTest::newRow("EMail") << CardField::EMail << 204 << 40;
    QTest::newRow("Surname") << CardField::Surname << 245 << 40;
    QTest::newRow("GivenNames") << CardField::GivenNames << 286 << 40;
    QTest::newRow("Address") << CardField::Address << 327 << 200;
    QTest::newRow("Comments") << CardField::Comments << 528 << 200;
}

void TestCardRecord::fieldLayout()
{
    QFETCH(CardField, field);
    QFETCH(int, offset);
    QFETCH(int, capacity);
    QCOMPARE(cardformat::layout(field).offset, offset);
    QCOMPARE(cardformat::layout(field).capacity, capacity);

    // All nine fields set, each to its own text: this one lies exactly at its offset.
    CardRecord r;
    for (int i = 0; i < cardformat::FieldCount; ++i)
        r.setText(static_cast<CardField>(i), sampleText(i));
    const QString text = sampleText(static_cast<int>(field));
    const QByteArray encoded = cp1251::encode(text);
    // Setting all nine fields first shows that no neighbour's setText overwrites this field's
    // bytes.
    QCOMPARE(byteAt(r, offset), uchar(text.size()));
    QCOMPARE(r.bytes().sliced(offset + 1, encoded.size()), encoded);
    QCOMPARE(r.bytes().sliced(offset + 1 + encoded.size(), capacity - encoded.size()),
             QByteArray(capacity - encoded.size(), '\0'));
    QCOMPARE(r.text(field), text);
    QCOMPARE(r.textLength(field), text.size());
    QCOMPARE(r.rawText(field), encoded);

    // A text of exactly the capacity fills the area and stops before the next length byte.
    const QString full = u"Ж"_s.repeated(capacity);
    // The 0x7F fill makes any stray write past the area visible at offset + 1 + capacity.
    CardRecord f = filled('\x7F');
    f.setText(field, full);
    QCOMPARE(byteAt(f, offset), uchar(capacity));
    QCOMPARE(f.bytes().sliced(offset + 1, capacity), QByteArray(capacity, '\xC6'));
    QCOMPARE(byteAt(f, offset + 1 + capacity), uchar(0x7F));
    QCOMPARE(f.text(field), full);
}

void TestCardRecord::literalOffsets()
{
    CardRecord r;
    r.setText(CardField::Surname, u"Ли"_s);
    r.setRecordNo(0x01020304);
    QCOMPARE(byteAt(r, 245), uchar(2));
    QCOMPARE(byteAt(r, 246), uchar(0xCB));
    QCOMPARE(byteAt(r, 247), uchar(0xE8));
    // The record number is little-endian: 0x01020304 is stored as 04 03 02 01. The zeros at
    // 729..731 are the pad between Comments' area (ending at 728) and the number.
    QCOMPARE(r.bytes().sliced(732, 4), QByteArray("\x04\x03\x02\x01"));
    QCOMPARE(r.bytes().sliced(729, 3), QByteArray(3, '\0'));
}

void TestCardRecord::recordNo_data()
{
    QTest::addColumn<qint32>("value");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("0") << 0 << QByteArray(4, '\0');
    QTest::newRow("258") << 258 << QByteArray("\x02\x01\0\0", 4);
    QTest::newRow("-1") << -1 << QByteArray(4, '\xFF');
    QTest::newRow("-2") << -2 << QByteArray("\xFE\xFF\xFF\xFF");
    QTest::newRow("max") << std::numeric_limits<qint32>::max() << QByteArray("\xFF\xFF\xFF\x7F");
    QTest::newRow("min") << std::numeric_limits<qint32>::min() << QByteArray("\0\0\0\x80", 4);
}

void TestCardRecord::recordNo()
{
    QFETCH(qint32, value);
    QFETCH(QByteArray, bytes);
    // The 'A' fill checks that setRecordNo writes only its four bytes. The compared prefix
    // includes the pad, so the pad keeps its old contents too.
    CardRecord r = filled('A');
    r.setRecordNo(value);
    QCOMPARE(r.bytes().sliced(cardformat::RecordNoOffset, 4), bytes);
    QCOMPARE(r.recordNo(), value);
    QCOMPARE(r.bytes().first(cardformat::RecordNoOffset),
             QByteArray(cardformat::RecordNoOffset, 'A'));
}

void TestCardRecord::fullOrganizationHasNoTerminator()
{
    const QString org = u"ООО «Рога и копыта»"_s.repeated(4).left(60);
    CardRecord r;
    r.setText(CardField::Organization, org);
    QCOMPARE(byteAt(r, 0), uchar(60));
    QCOMPARE(r.bytes().sliced(1, 60), cp1251::encode(org));
    // A full field has no terminator. Byte 61 is zero only because Position is unset.
    QCOMPARE(byteAt(r, 61), uchar(0)); // Position's length byte, not a terminator
    QCOMPARE(r.text(CardField::Organization), org);
}

void TestCardRecord::emptyField()
{
    // setText with an empty string zeroes both the length byte and the whole 60-byte area, not
    // just the length.
    CardRecord r = filled('x');
    r.setText(CardField::Phone, QString());
    QCOMPARE(byteAt(r, 122), uchar(0));
    QCOMPARE(r.bytes().sliced(123, 60), QByteArray(60, '\0'));
    QCOMPARE(r.text(CardField::Phone), QString());
    QCOMPARE(r.textLength(CardField::Phone), 0);
    QCOMPARE(byteAt(r, 183), uchar('x')); // the next field is untouched
}

void TestCardRecord::spareBytesAreIgnored()
{
    QByteArray bytes(RecordSize, '\0');
    const int at = cardformat::layout(CardField::GivenNames).offset;
    bytes[at] = 4;
    // Fourteen bytes are written after the length byte, but the length byte says 4. Reading stops
    // at the length, so the rest is ignored.
    bytes.replace(at + 1, 14, QByteArray("\xC8\xE2\xE0\xED\xEE\xE2\xE8\xF7 \xCF\xE5\xF2\xF0\xEE"));
    const CardRecord r = CardRecord::fromBytes(bytes);
    QCOMPARE(r.text(CardField::GivenNames), u"Иван"_s);
    QCOMPARE(r.rawText(CardField::GivenNames).size(), 4);
}

void TestCardRecord::lengthByteLargerThanField()
{
    QByteArray bytes(RecordSize, 'z');
    const int at = cardformat::layout(CardField::BirthDate).offset;
    // A length byte beyond the capacity is clamped on read: 200 on the 20-byte BirthDate yields 20
    // characters of the following 'z' bytes.
    bytes[at] = char(200);
    const CardRecord r = CardRecord::fromBytes(bytes);
    QCOMPARE(r.textLength(CardField::BirthDate), 20);
    QCOMPARE(r.text(CardField::BirthDate), QString(20, u'z'));

    QByteArray last(RecordSize, '\0');
    // Comments is the last field, so clamping 255 to 200 also keeps the read inside the record.
    last[cardformat::layout(CardField::Comments).offset] = char(255);
    QCOMPARE(CardRecord::fromBytes(last).text(CardField::Comments).size(), 200);
}

void TestCardRecord::setTextZeroesLeftovers()
{
    CardRecord r;
    r.setText(CardField::Address, u"г. Москва, ул. Тверская, д. 1"_s);
    r.setText(CardField::Address, u"Тула"_s);
    const int at = cardformat::layout(CardField::Address).offset;
    QCOMPARE(byteAt(r, at), uchar(4));
    // After the 4-character rewrite, the remaining 200 - 4 = 196 bytes must be zero, not left over
    // from the longer address.
    QCOMPARE(r.bytes().sliced(at + 5, 196), QByteArray(196, '\0'));
    QCOMPARE(r.text(CardField::Address), u"Тула"_s);
}

void TestCardRecord::setTextCutsToCapacity()
{
    CardRecord r;
    // Ten characters times 25 gives 250, which is cut to the 200-byte capacity.
    const QString address = u"Адрес 1234"_s.repeated(25); // 250 characters
    r.setText(CardField::Address, address);
    QCOMPARE(r.text(CardField::Address), address.left(200));
    // Twenty-five characters cut to BirthDate's 20 end at "года, ". The zero EMail length byte
    // checked next shows the cut text did not spill into the next field.
    r.setText(CardField::BirthDate, u"1 января 1970 года, чт."_s + u"xx"_s); // 25 characters
    QCOMPARE(r.text(CardField::BirthDate), u"1 января 1970 года, "_s);
    QCOMPARE(byteAt(r, cardformat::layout(CardField::EMail).offset), uchar(0));
}

void TestCardRecord::setTextReplacesUnencodable()
{
    CardRecord r;
    r.setText(CardField::Comments, u"日本 😀 €"_s);
    // Each character with no cp1251 byte becomes one '?', including the emoji outside the BMP,
    // while € is kept.
    QCOMPARE(r.text(CardField::Comments), u"?? ? €"_s);
}

void TestCardRecord::clearSpareBytes()
{
    QByteArray bytes(RecordSize, '\xAA');
    for (const auto& f : cardformat::Fields)
        bytes[f.offset] = 3;
    // With 0xAA everywhere, every length is set to 3 and Comments' to 250, so both spare area
    // bytes and an over-long length are present to be cleaned.
    bytes[cardformat::layout(CardField::Comments).offset] = char(250); // larger than the field
    CardRecord r = CardRecord::fromBytes(bytes);
    r.setRecordNo(7);
    const CardRecord before = r;

    r.clearSpareBytes();
    for (int i = 0; i < cardformat::FieldCount; ++i) {
        const auto field = static_cast<CardField>(i);
        const auto& f = cardformat::layout(field);
        QCOMPARE(r.text(field), before.text(field));
        const int n = r.textLength(field);
        QCOMPARE(r.bytes().sliced(f.offset + 1 + n, f.capacity - n),
                 QByteArray(f.capacity - n, '\0'));
    }
    // clearSpareBytes writes the clamped length back, turning 250 into 200, and also zeroes the
    // pad while keeping the record number.
    QCOMPARE(byteAt(r, cardformat::layout(CardField::Comments).offset), uchar(200));
    QCOMPARE(r.bytes().sliced(cardformat::PadOffset, cardformat::PadSize), QByteArray(3, '\0'));
    QCOMPARE(r.recordNo(), 7);
}

void TestCardRecord::bytesRoundTrip()
{
    // The extra 10 bytes show that fromBytes keeps only the first RecordSize bytes. The i * 7
    // pattern makes the record differ from an all-zero one.
    QByteArray bytes(RecordSize + 10, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    const CardRecord r = CardRecord::fromBytes(bytes);
    QCOMPARE(r.bytes(), bytes.first(RecordSize));
    QVERIFY(CardRecord::fromBytes(r.bytes()) == r);
    QVERIFY(!(r == CardRecord()));
}

void TestCardRecord::listKey_data()
{
    QTest::addColumn<QString>("surname");
    QTest::addColumn<QString>("givenNames");
    QTest::addColumn<QString>("key");
    QTest::newRow("both") << u"Иванов"_s << u"Иван Петрович"_s << u"Иванов Иван Петрович"_s;
    QTest::newRow("no given names") << u"Иванов"_s << QString() << u"Иванов "_s;
    QTest::newRow("no surname") << QString() << u"Иван"_s << u" Иван"_s;
    QTest::newRow("empty") << QString() << QString() << u" "_s;
    // Two full 40-character names give a key of 40 + 1 + 40 = 81 bytes, the longest case, which
    // must still fit MaxListKeySize.
    QTest::newRow("40 and 40") << QString(40, u'С') << QString(40, u'И')
                               << QString(40, u'С') + u' ' + QString(40, u'И');
}

void TestCardRecord::listKey()
{
    QFETCH(QString, surname);
    QFETCH(QString, givenNames);
    QFETCH(QString, key);
    CardRecord r;
    r.setText(CardField::Surname, surname);
    r.setText(CardField::GivenNames, givenNames);
    // The key is the surname, one space and the given names in cp1251. The space is kept even when
    // one or both parts are empty.
    const QByteArray bytes = cardListKeyBytes(r);
    QCOMPARE(cp1251::decode(bytes), key);
    QVERIFY(bytes.size() <= MaxListKeySize);
    QVERIFY(hasListKey(r, bytes));
}

QTEST_GUILESS_MAIN(TestCardRecord)
#include "test_cardrecord.moc"
