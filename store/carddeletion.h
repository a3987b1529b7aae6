#pragma once

#include "store/jobprogress.h"

#include <QByteArrayView>
#include <QString>

#include <functional>

class CardFile;
class CardRecord;

// Removes the card at `position` (0-based place in the file), which must still hold `expected`,
// the card as it was shown (Changed otherwise). One pass over the card file writes the surviving
// cards both to the work file `workFileName` with their old RecordNo and to a new card file
// renumbered 0, 1, …, with every spare and pad byte zeroed and the card file's permissions. Each
// is written beside its name and renamed over it, the work file first. Only the new card file is
// flushed to disk before its rename: the work file is a copy of the survivors, the card file the
// one that must come through a crash. A symbolic link at the work file's name is replaced, never
// written through. Until the card file's rename it is unchanged, so no failure leaves it
// half-written. Throws CardFileError. Returns the number of cards left.
//
// `eachSurvivor`, when given, sees every survivor in file order as it is written: its place in the
// new card file and its 736 bytes exactly as they go there. It is called before the files are
// renamed, so a caller keeps what it collected only when the deletion returns.
//
// `progress` hears of every card of the pass; a cancel throws JobCancelled before either file
// is renamed, so both are as they were.
qint64 deleteCardAt(
    CardFile& file, qint64 position, const CardRecord& expected, const QString& workFileName,
    const std::function<void(qint64 newPosition, QByteArrayView record)>& eachSurvivor = {},
    JobProgress* progress = nullptr);
