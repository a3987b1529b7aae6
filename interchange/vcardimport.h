#pragma once

// Adds the cards read from a vCard file at the end of a card file, by the rules of saving a
// card, all of them or none.

#include "interchange/vcardreader.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class CardFile;
class QSaveFile;

struct ImportReport
{
    int added = 0;
    // One line per card left out, and one per card added with changes: the card and why.
    QStringList skipped;
    QStringList changed;
    // Set when the cards were written but the card file could not be opened again.
    QString reopenError;
};

// Makes the file that is to replace the card file; tests hand in one that fails on purpose.
using SaveFileFactory = std::function<std::unique_ptr<QSaveFile>(const QString& fileName)>;

// A card without a surname, or whose surname and given names equal those of a stored card or
// of an earlier card of this import, is skipped; texts are cut to their fields and characters
// Windows-1251 cannot hold become "?". The card file with the new cards after its own is
// written beside it and renamed over it, then reopened: a failure at any point leaves the card
// file as it was. Nothing is written when no card is added. Throws CardFileError.
ImportReport importContacts(CardFile& file, const QList<VCardContact>& contacts,
                            const SaveFileFactory& makeSaveFile = {});

// The summary the user is shown: cards added, skipped and changed, and why.
QString importReportText(const ImportReport& report);
