#pragma once

#include <QByteArrayView>
#include <QString>

#include <functional>

class CardFile;
class CardRecord;

// Removes the card at `position` (0-based place in the file), which must still hold `expected`,
// the card as it was shown (Changed otherwise). The surviving cards go to the work file
// `workFileName` with their old RecordNo, then the card file is rewritten with them renumbered
// 0, 1, …; both are written beside their name and renamed over it, with every spare and pad
// byte zeroed and the card file's permissions. A symbolic link at the work file's name is
// replaced, never written through. Until the rename the card file is unchanged, so no failure
// leaves it half-written. Throws CardFileError. Returns the number of cards left.
// `eachSurvivor` is called once per survivor, in file order, with its place in the new card file
// and its bytes as written there.
qint64 deleteCardAt(
    CardFile& file, qint64 position, const CardRecord& expected, const QString& workFileName,
    const std::function<void(qint64 newPosition, QByteArrayView record)>& eachSurvivor = {});
