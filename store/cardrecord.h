#pragma once

#include "store/cardformat.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <QtEndian>

#include <algorithm>
#include <array>

using cardformat::CardField;

// A record's 736 bytes where they lie, in a read buffer or in a CardRecord: what a scan looks
// at without copying the record.
class CardRecordView
{
public:
    explicit CardRecordView(const char* bytes) : m_bytes(bytes) {}

    QByteArrayView bytes() const { return QByteArrayView(m_bytes, cardformat::RecordSize); }
    // As CardRecord::rawText.
    QByteArrayView rawText(CardField field) const
    {
        const cardformat::FieldLayout& f = cardformat::layout(field);
        const int length = std::min<int>(static_cast<unsigned char>(m_bytes[f.offset]), f.capacity);
        return QByteArrayView(m_bytes + f.offset + 1, length);
    }
    qint32 recordNo() const
    {
        return qFromLittleEndian<qint32>(m_bytes + cardformat::RecordNoOffset);
    }

private:
    const char* m_bytes;
};

// One business card as its 736 bytes. Texts are decoded on demand, so a scan that only needs
// the surname decodes nothing else, and a record read and written again stays byte for byte.
class CardRecord
{
public:
    CardRecord(); // all zero

    // `bytes` must hold at least RecordSize bytes; only the first RecordSize are taken.
    static CardRecord fromBytes(QByteArrayView bytes);
    QByteArrayView bytes() const;
    CardRecordView view() const { return CardRecordView(m_bytes.data()); }
    operator CardRecordView() const { return view(); }

    // The first n bytes of the field's area; a length byte larger than the area counts as the
    // area's size.
    QString text(CardField field) const;
    QByteArrayView rawText(CardField field) const;
    int textLength(CardField field) const;

    // Encodes `text` (unencodable characters become '?'), cuts it to the field's capacity and
    // zeroes the rest of the area, so no left-over of an earlier text stays in the record.
    void setText(CardField field, const QString& text);

    // Stores the bytes of a text as they are, cut to the field's capacity.
    void setRawText(CardField field, QByteArrayView bytes);

    qint32 recordNo() const;
    void setRecordNo(qint32 recordNo);

    // Pad bytes and spare bytes past each text set to zero.
    void clearSpareBytes();

    friend bool operator==(const CardRecord&, const CardRecord&) = default;

private:
    std::array<char, cardformat::RecordSize> m_bytes{};
};
