#include "store/carddeletion.h"

#include "store/cardfile.h"
#include "store/cardfilemessages.h"
#include "store/fileio.h"

#include <QFileInfo>

using Code = CardFileError::Code;
using fileio::AtomicFile;

namespace {

// Writes the records of `file` but the one at `dropped` to `out`, spare and pad bytes zeroed;
// with `renumber` the j-th of them gets RecordNo j. Returns how many were written.
qint64 writeSurvivors(CardFile& file, qint64 dropped, AtomicFile& out, const QString& name,
                      bool renumber,
                      const std::function<void(qint64, QByteArrayView)>& eachSurvivor = {})
{
    qint64 written = 0;
    file.forEachRecord([&](qint64 index, const CardRecord& record) {
        if (index == dropped)
            return true;
        CardRecord copy = record;
        copy.clearSpareBytes();
        if (renumber)
            copy.setRecordNo(static_cast<qint32>(written));
        if (!out.write(copy.bytes()))
            throw cardfilemessages::systemError(Code::WriteFailed, name, out.error());
        if (eachSurvivor)
            eachSurvivor(written, copy.bytes());
        ++written;
        return true;
    });
    return written;
}

} // namespace

qint64
deleteCardAt(CardFile& file, qint64 position, const CardRecord& expected,
             const QString& workFileName,
             const std::function<void(qint64 newPosition, QByteArrayView record)>& eachSurvivor)
{
    const QString cardFileName = file.fileName();
    (void)file.recordCount(); // NotOpen when no card file is open
    if (file.isReadOnly()) {
        throw cardfilemessages::error(Code::WriteFailed, cardFileName,
                                      QStringLiteral("Файл открыт только для чтения"));
    }
    // The work file must not be the card file itself: the first pass would replace it.
    if (QFileInfo(workFileName).absoluteFilePath() == QFileInfo(cardFileName).absoluteFilePath()) {
        throw cardfilemessages::error(Code::CreateFailed, workFileName,
                                      QStringLiteral("это файл с визитками"));
    }
    file.ensureNotReplaced();
    if (position < 0 || position >= file.recordCount() || file.readAt(position) != expected)
        throw cardfilemessages::error(Code::Changed, cardFileName, QString());
    const int permissions = file.permissions();

    // 1. The survivors with their old numbers to the work file.
    AtomicFile work(workFileName, AtomicFile::Links::Replace);
    if (!work.open(permissions))
        throw cardfilemessages::systemError(Code::CreateFailed, workFileName, work.error());
    writeSurvivors(file, position, work, workFileName, false);
    if (!work.commit())
        throw cardfilemessages::systemError(Code::WriteFailed, workFileName, work.error());

    // 2. The survivors renumbered into a new card file beside the old one, renamed over it and
    // kept open, locked before the rename so no other window can take it in between.
    AtomicFile card(cardFileName, AtomicFile::Links::Follow);
    if (!card.open(permissions))
        throw cardfilemessages::systemError(Code::WriteFailed, cardFileName, card.error());
    const qint64 left = writeSurvivors(file, position, card, cardFileName, true, eachSurvivor);
    CardFile::lockForWriting(card.handle());
    if (!card.commit(true))
        throw cardfilemessages::systemError(Code::WriteFailed, cardFileName, card.error());
    file.adoptReplacement(card);
    return left;
}
