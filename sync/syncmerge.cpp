/*
 * Merges one card field by field against the last synced texts, turns a server contact's body into
 * a card, writes merged texts into an existing record and names a card for the summary. The engine
 * calls merged on texts and collects its conflicts; withTexts then applies the result to the local
 * record. cardOfBody gives the server side, and displayName labels conflicts.
 */
#include "sync/syncmerge.h"

#include "interchange/vcardimport.h"
#include "interchange/vcardreader.h"

namespace syncmerge {

CardFieldTexts merged(const std::optional<CardFieldTexts>& base, const CardFieldTexts& local,
                      const CardFieldTexts& server, QList<FieldConflict>& conflicts)
{
    CardFieldTexts result = local;
    for (int f = 0; f < cardformat::FieldCount; ++f) {
        const std::size_t i = std::size_t(f);
        // Equal on both sides needs no decision, whatever the base says.
        if (local[i] == server[i])
            continue;
        if (base) {
            // Only the server changed it: base "A", local "A", server "B" gives "B".
            if (local[i] == (*base)[i]) {
                result[i] = server[i];
                continue;
            }
            // Only the local side changed it, so the local value already in result stays.
            if (server[i] == (*base)[i])
                continue;
        } else if (local[i].isEmpty()) {
            result[i] = server[i];
            continue;
        } else if (server[i].isEmpty()) {
            continue;
        }
        // Reached when both sides changed the field, or with no base when both are non-empty: base
        // "A", local "C", server "B" keeps "C" and reports "B" as lost.
        conflicts.append({CardField(f), server[i]});
    }
    return result;
}

std::optional<CardRecord> cardOfBody(const QByteArray& body)
{
    VCardReader reader{QByteArrayView(body)};
    // Only the first contact of the body is read; anything after it is ignored.
    const std::optional<VCardContact> contact = reader.next();
    if (!contact)
        return std::nullopt;
    QStringList changes;
    // The notes importedRecord gives about what it changed are dropped here.
    return importedRecord(contact->fields, changes);
}

CardRecord withTexts(const CardRecord& card, const CardFieldTexts& texts)
{
    CardRecord out = card;
    for (int f = 0; f < cardformat::FieldCount; ++f)
        if (out.text(CardField(f)) != texts[std::size_t(f)])
            out.setText(CardField(f), texts[std::size_t(f)]);
    return out;
}

QString displayName(const CardFieldTexts& texts)
{
    const QString name = (fieldText(texts, CardField::Surname).trimmed() + QLatin1Char(' ') +
                          fieldText(texts, CardField::GivenNames).trimmed())
                             .trimmed();
    if (!name.isEmpty())
        return name;
    const QString organization = fieldText(texts, CardField::Organization).trimmed();
    return organization.isEmpty() ? QStringLiteral("(без имени)") : organization;
}

} // namespace syncmerge
