#pragma once

#include <QString>

class CardFile;

// Removes every card whose RecordNo equals `recordNo`. The surviving cards, unchanged, go to
// the work file `workFileName` (rewritten, left on disk); then the card file is rewritten with
// them renumbered 0, 1, … beside the old one and renamed over it, and reopened. Until the
// rename the card file is unchanged, so no failure leaves it half-written. Throws CardFileError.
// Returns the number of cards left.
qint64 deleteCardsNumbered(CardFile& file, qint32 recordNo, const QString& workFileName);
