#include "store/carddeletion.h"

#include "store/cardfile.h"
#include "store/cardfilemessages.h"
#include "store/fileio.h"

#include <QFileInfo>

using Code = CardFileError::Code;
using fileio::AtomicFile;

qint64
deleteCardAt(CardFile& file, qint64 position, const CardRecord& expected,
             const QString& workFileName,
             const std::function<void(qint64 newPosition, QByteArrayView record)>& eachSurvivor,
             JobProgress* progress)
{
    const QString cardFileName = file.fileName();
    (void)file.recordCount(); // NotOpen when no card file is open
    if (file.isReadOnly()) {
        throw cardfilemessages::error(Code::WriteFailed, cardFileName,
                                      QStringLiteral("Файл открыт только для чтения"));
    }
    // The work file must not be the card file itself: its rename would replace the card file.
    if (QFileInfo(workFileName).absoluteFilePath() == QFileInfo(cardFileName).absoluteFilePath()) {
        throw cardfilemessages::error(Code::CreateFailed, workFileName,
                                      QStringLiteral("это файл с визитками"));
    }
    file.ensureNotReplaced();
    if (position < 0 || position >= file.recordCount() || file.readAt(position) != expected)
        throw cardfilemessages::error(Code::Changed, cardFileName, QString());
    const int permissions = file.permissions();

    // Both files are written side by side in one pass; neither replaces anything before the end.
    AtomicFile work(workFileName, AtomicFile::Links::Replace);
    cardfilemessages::require(work.open(permissions), Code::CreateFailed, workFileName);
    // Nothing reads the work file back: it goes to the disk part by part as it is written and
    // leaves the page cache, instead of taking as much memory again as the card file's own.
    work.streamToDisk();
    AtomicFile card(cardFileName, AtomicFile::Links::Follow);
    cardfilemessages::require(card.open(permissions), Code::WriteFailed, cardFileName);

    qint64 left = 0;
    const qint64 total = file.recordCount();
    file.forEachRecordView([&](qint64 index, CardRecordView record) {
        reportProgress(progress, index, total);
        if (index == position)
            return true;
        CardRecord survivor = CardRecord::fromBytes(record.bytes());
        survivor.clearSpareBytes();
        cardfilemessages::require(work.write(survivor.bytes()), Code::WriteFailed, workFileName);
        survivor.setRecordNo(static_cast<qint32>(left));
        cardfilemessages::require(card.write(survivor.bytes()), Code::WriteFailed, cardFileName);
        if (eachSurvivor)
            eachSurvivor(left, survivor.bytes());
        ++left;
        return true;
    });

    reportProgress(progress, total, total); // the last moment a cancel leaves both files alone

    // The work file is in place before the card file is replaced, but only the card file waits
    // for the disk.
    cardfilemessages::require(work.commitUnflushed(), Code::WriteFailed, workFileName);
    file.commitReplacement(card);
    return left;
}
