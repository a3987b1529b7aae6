#pragma once

#include "store/cardformat.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>

using cardformat::CardField;

// One business card as its 736 bytes. Texts are decoded on demand, so a scan that only needs
// the surname decodes nothing else, and a record read and written again stays byte for byte.
class CardRecord
{
public:
    CardRecord(); // all zero

    // `bytes` must hold at least RecordSize bytes; only the first RecordSize are taken.
    static CardRecord fromBytes(QByteArrayView bytes);
    QByteArrayView bytes() const;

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
