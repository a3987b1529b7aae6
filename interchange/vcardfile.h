#pragma once

// vCard files on disk, for the window and the command line alike: each call does the whole
// job and answers with the Russian text the user is to be shown.

#include "interchange/vcardimport.h"
#include "store/cardrecord.h"
#include "store/result.h"

#include <QList>
#include <QString>

class CardFile;

// Writes the cards, in the given order, to `fileName` through a temporary file and a rename.
// A failure's message says why not, naming the file; the file is then as it was. A name that
// leads to the card file `cardFileName` (itself, a link to it, a hard link) or to anything but a
// regular file is refused and left alone.
Result<> exportVCardFile(const QString& fileName, const QList<CardRecord>& cards,
                         const QString& cardFileName);

// Writes every card of the open card file, in file order, the same way, one card at a time.
Result<> exportCardFileToVCard(const QString& fileName, CardFile& file);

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
// is read, so its size does not decide the memory taken.
VCardFileImport importVCardFile(CardFile& file, const QString& vcardFileName);
