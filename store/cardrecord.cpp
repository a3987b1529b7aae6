/*
 * Keeps a card as a fixed array of RecordSize bytes laid out by cardformat: each text field is a
 * length byte followed by an area of its capacity, and the record number is a little-endian 32-bit
 * value. Reads go through CardRecordView on the same bytes, so a CardRecord and a scan's view read
 * a field identically. Writes cut texts to capacity and zero the area behind them.
 */
#include "store/cardrecord.h"

#include "store/cp1251.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

using cardformat::FieldLayout;
using cardformat::RecordSize;

CardRecord::CardRecord() = default;

CardRecord CardRecord::fromBytes(QByteArrayView bytes)
{
    Q_ASSERT(bytes.size() >= RecordSize);
    CardRecord record;
    // In a build without assertions, a shorter view copies only its own bytes, and the rest stays
    // zero from the default constructor.
    const auto n = std::min<qsizetype>(bytes.size(), RecordSize);
    std::memcpy(record.m_bytes.data(), bytes.data(), static_cast<std::size_t>(n));
    return record;
}

QByteArrayView CardRecord::bytes() const
{
    return QByteArrayView(m_bytes.data(), RecordSize);
}

int CardRecord::textLength(CardField field) const
{
    return int(view().rawText(field).size());
}

QByteArrayView CardRecord::rawText(CardField field) const
{
    return view().rawText(field);
}

QString CardRecord::text(CardField field) const
{
    return cp1251::decode(rawText(field));
}

void CardRecord::setText(CardField field, const QString& text)
{
    setRawText(field, cp1251::encode(text));
}

void CardRecord::setRawText(CardField field, QByteArrayView bytes)
{
    const FieldLayout& f = cardformat::layout(field);
    // A 45-byte text in a 40-byte area keeps its first 40 bytes and gets a length byte of 40, so
    // the length never exceeds the capacity.
    const QByteArrayView encoded = bytes.first(std::min<qsizetype>(bytes.size(), f.capacity));
    char* length = m_bytes.data() + f.offset;
    char* area = length + 1;
    *length = static_cast<char>(encoded.size());
    std::memcpy(area, encoded.constData(), static_cast<std::size_t>(encoded.size()));
    // Zeroing the rest keeps the bytes of an earlier, longer text out of the record.
    std::memset(area + encoded.size(), 0, static_cast<std::size_t>(f.capacity - encoded.size()));
}

qint32 CardRecord::recordNo() const
{
    return view().recordNo();
}

void CardRecord::setRecordNo(qint32 recordNo)
{
    // This is the same byte order that CardRecordView::recordNo reads, whatever the host's order.
    qToLittleEndian<qint32>(recordNo, m_bytes.data() + cardformat::RecordNoOffset);
}

void CardRecord::clearSpareBytes()
{
    for (const FieldLayout& f : cardformat::Fields) {
        char* length = m_bytes.data() + f.offset;
        // A length byte larger than the area is read as the area's size; store it so.
        const int n = std::min<int>(static_cast<unsigned char>(*length), f.capacity);
        *length = static_cast<char>(n);
        std::memset(length + 1 + n, 0, static_cast<std::size_t>(f.capacity - n));
    }
    // The pad bytes belong to no field and are cleared apart from the loop.
    std::memset(m_bytes.data() + cardformat::PadOffset, 0, cardformat::PadSize);
}
