#include "fuzz/vcardtargets.h"
#include "fuzz/fuzzrule.h"

#include "interchange/vcardimport.h"
#include "interchange/vcardreader.h"
#include "interchange/vcardwriter.h"
#include "store/cardrecord.h"

#include <QByteArray>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzztargets {
namespace {

bool sameContact(const VCardContact& a, const VCardContact& b)
{
    return a.fields == b.fields && a.notes == b.notes;
}

} // namespace

int vcardReader(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const VCardReadResult whole = readVCards(bytes);

    // Read in blocks of a few bytes, the cards are the same: a block's end is no line's end.
    const qint64 step = size > 0 ? data[0] % 7 + 1 : 1;
    qsizetype at = 0;
    VCardReader pieces([&](char* out, qint64 wanted) -> qint64 {
        const qint64 taken = std::min({wanted, step, qint64(bytes.size() - at)});
        if (taken > 0)
            std::memcpy(out, bytes.data() + at, std::size_t(taken));
        at += taken;
        return taken;
    });
    qsizetype count = 0;
    while (const std::optional<VCardContact> contact = pieces.next()) {
        require(count < whole.contacts.size(), "more cards read in blocks");
        require(sameContact(*contact, whole.contacts[count]), "a card read in blocks differs");
        ++count;
    }
    require(count == whole.contacts.size(), "fewer cards read in blocks");
    require(pieces.isVCard() == whole.isVCard && pieces.notes() == whole.notes,
            "reading in blocks changed what was noted");

    // The import's byte way stores the records of the general way and notes the same changes.
    VCardReader general(bytes);
    general.setGeneralDecodingOnly(true);
    VCardReader encoded(bytes);
    for (;;) {
        const std::optional<VCardContact> slow = general.next();
        const VCardEncodedContact* fast = encoded.nextEncoded();
        require(slow.has_value() == (fast != nullptr), "the byte way read another number of cards");
        if (!slow)
            break;
        QStringList slowChanges = slow->notes;
        QStringList fastChanges = fast->contact.notes;
        const CardRecord fromBytes = importedRecord(*fast, fastChanges);
        require(fromBytes.bytes() == importedRecord(slow->fields, slowChanges).bytes() &&
                    fastChanges == slowChanges,
                "the byte way stores another card");
    }

    // With a tiny limit on a property, long lines are passed over and the reading goes on.
    VCardReader bounded(bytes, 40);
    while (bounded.next()) {
    }

    // Each card as the import would store it, exported and read back, gives the same texts.
    QList<CardRecord> records;
    for (const VCardContact& contact : whole.contacts) {
        QStringList changes;
        records.append(importedRecord(contact.fields, changes));
    }
    const VCardReadResult back = readVCards(writeVCards(records));
    require(back.isVCard == !records.isEmpty(), "exported cards are not vCard");
    require(back.contacts.size() == records.size(), "exported cards read back in another number");
    for (qsizetype i = 0; i < records.size(); ++i) {
        QStringList changes;
        const CardRecord again = importedRecord(back.contacts[i].fields, changes);
        for (int f = 0; f < cardformat::FieldCount; ++f) {
            const CardField field = CardField(f);
            require(again.text(field) == records[i].text(field),
                    "an exported text read back different");
        }
    }
    return 0;
}

} // namespace fuzztargets
