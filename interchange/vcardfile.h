#pragma once

// vCard files on disk, for the window and the command line alike: each call does the whole
// job and answers with the Russian text the user is to be shown.

#include "interchange/vcardimport.h"
#include "store/cardrecord.h"
#include "store/jobprogress.h"
#include "store/result.h"

#include <QList>
#include <QString>

#include <vector>

class CardFile;
class CardListing;

// Writes the cards, in the given order, to `fileName` through a temporary file and a rename.
// A failure's message says why not, naming the file; the file is then as it was. A name that
// leads to the card file `cardFileName` (itself, a link to it, a hard link) or to anything but a
// regular file is refused and left alone.
Result<> exportVCardFile(const QString& fileName, const QList<CardRecord>& cards,
                         const QString& cardFileName);

// Writes every card of the open card file, in file order, the same way, one card at a time.
// A cancel through `progress` throws JobCancelled with the file as it was.
Result<> exportCardFileToVCard(const QString& fileName, CardFile& file,
                               JobProgress* progress = nullptr);

// Writes the cards of the listing's lines `lines` (every line when empty), in that order, the
// same way, each card once however many lines show it, each read and written in turn
// (forEachListedCard). Answers the number of cards written; when no line has a card left,
// nothing is written and the number is 0. Throws JobCancelled as above.
Result<qint64> exportListedCards(const QString& fileName, CardFile& file,
                                 const CardListing& listing, const std::vector<qsizetype>& lines,
                                 JobProgress* progress = nullptr);

struct VCardFileImport
{
    enum class Status
    {
        Imported,   // the report says what was added, skipped and changed
        Unreadable, // the vCard file could not be read
        NotVCard,   // it holds no vCard
        Failed,     // the card file could not be written; it is as it was
    };
    Status status = Status::Imported;
    ImportReport report;
    QString message;
};

// The vCard file must be a regular file; it is read card by card, each new card written as it
// is read, so its size does not decide the memory taken. `progress` counts the bytes read; a
// cancel throws JobCancelled with nothing imported.
VCardFileImport importVCardFile(CardFile& file, const QString& vcardFileName,
                                JobProgress* progress = nullptr);
