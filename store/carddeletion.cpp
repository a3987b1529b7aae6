#include "store/carddeletion.h"

#include "store/cardfile.h"
#include "store/cardfilemessages.h"

#include <QFileInfo>
#include <QSaveFile>

using Code = CardFileError::Code;

namespace {

// Writes the records of `file` whose RecordNo is not `recordNo` to `target` through a
// QSaveFile, so `target` is replaced only once all of them are on disk. With `renumber` the
// j-th of them gets RecordNo j. Returns how many were written.
qint64 writeSurvivors(CardFile& file, qint32 recordNo, const QString& target, bool renumber)
{
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        throw cardfilemessages::error(Code::CreateFailed, target, out.errorString());

    qint64 written = 0;
    file.forEachRecord([&](qint64, const CardRecord& record) {
        if (record.recordNo() == recordNo)
            return true;
        CardRecord copy = record;
        if (renumber)
            copy.setRecordNo(static_cast<qint32>(written));
        const QByteArrayView bytes = copy.bytes();
        if (out.write(bytes.data(), bytes.size()) != bytes.size())
            throw cardfilemessages::error(Code::WriteFailed, target, out.errorString());
        ++written;
        return true;
    });

    if (!out.commit())
        throw cardfilemessages::error(Code::WriteFailed, target, out.errorString());
    return written;
}

} // namespace

qint64 deleteCardsNumbered(CardFile& file, qint32 recordNo, const QString& workFileName)
{
    const QString cardFileName = file.fileName();
    (void)file.recordCount(); // NotOpen when no card file is open
    if (file.isReadOnly()) {
        throw cardfilemessages::error(Code::WriteFailed, cardFileName,
                                      QStringLiteral("файл открыт только для чтения"));
    }
    // The work file must not be the card file itself: the first pass would replace it.
    if (QFileInfo(workFileName).absoluteFilePath() == QFileInfo(cardFileName).absoluteFilePath()) {
        throw cardfilemessages::error(Code::CreateFailed, workFileName,
                                      QStringLiteral("это файл с визитками"));
    }

    // 1. The survivors, unchanged, to the work file.
    writeSurvivors(file, recordNo, workFileName, false);
    // 2. The survivors renumbered into a new card file beside the old one, renamed over it.
    const qint64 left = writeSurvivors(file, recordNo, cardFileName, true);
    // 3. The open handle still reads the replaced file: reopen by name.
    file.bind(cardFileName);
    file.openExisting();
    return left;
}
