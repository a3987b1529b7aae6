#pragma once

// Adds the cards read from a vCard file at the end of a card file, by the rules of saving a
// card, all of them or none.

#include "interchange/vcardreader.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class CardFile;
class CardRecord;

// Far more detail lines than a summary shows, far fewer than a hostile file has cards.
inline constexpr qsizetype MaxKeptDetails = 1000;

struct ImportReport
{
    int added = 0;
    // One line per card left out, and one per card added with changes: the card and why.
    // Only the first MaxKeptDetails of each are kept; the rest are counted.
    QStringList skipped;
    QStringList changed;
    qsizetype moreSkipped = 0;
    qsizetype moreChanged = 0;
    // What of the vCard file was passed over outside any card.
    QStringList notes;
};

// Hands out the cards to add one at a time, nothing once there are no more. It may throw; the
// import is then given up and the card file left as it was.
using ContactSource = std::function<std::optional<VCardContact>()>;
// The same with fields that may come as Windows-1251 bytes (VCardReader::nextEncoded); null
// once there are no more.
using EncodedContactSource = std::function<const VCardEncodedContact*()>;

// A card without a surname, or whose surname and given names equal those of a stored card or
// of an earlier card of this import, is skipped; texts are cut to their fields and characters
// Windows-1251 cannot hold become "?". The card file with the new cards after its own is
// written beside it, each new card as it comes, and put in its place only while its name still
// leads to the file that was read; the card file then in use is the new one. A failure at any
// point leaves the card file as it was. Nothing is written when no card is added. Throws
// CardFileError. `expectedCards`, when known, makes room for the duplicate check at once.
ImportReport importContacts(CardFile& file, const ContactSource& next, qsizetype expectedCards = 0);
ImportReport importContacts(CardFile& file, const EncodedContactSource& next,
                            qsizetype expectedCards = 0);
ImportReport importContacts(CardFile& file, const QList<VCardContact>& contacts);

// The record a save would store for these texts; what was changed on the way goes to `changes`.
CardRecord importedRecord(const CardFieldTexts& fields, QStringList& changes);
CardRecord importedRecord(const VCardEncodedContact& card, QStringList& changes);

// The summary the user is shown: cards added, skipped and changed, and why.
QString importReportText(const ImportReport& report);
