/*
 * Chooses how a card file is taken up and turns every CardFileError into an outcome instead of a
 * throw. At start-up a missing file is created exclusively. Otherwise openExisting() is tried. On
 * Locked, or at start-up on a permission-type failure, openReadOnly() follows, and the first error
 * is kept as the reason.
 */
#include "store/cardfileopening.h"

#include "store/cardfile.h"

#include <QFile>

#include <cerrno>

#include <sys/stat.h>

using Code = CardFileError::Code;

namespace {

bool isMissing(const QString& fileName)
{
    struct stat info;
    // lstat: a dangling symbolic link counts as present, so nothing is created through it. Any
    // error other than ENOENT also counts as present and is left for openExisting() to report.
    return ::lstat(QFile::encodeName(fileName).constData(), &info) != 0 && errno == ENOENT;
}

CardFileOpeningResult readOnlyAfter(CardFile& file, CardFileOpening outcome,
                                    const CardFileError& why)
{
    try {
        file.openReadOnly();
        return {outcome, why, QString()};
    } catch (const CardFileError& error) {
        // When reading fails as well, that later error replaces the first one.
        return {CardFileOpening::Failed, error, QString()};
    }
}

} // namespace

CardFileOpeningResult openCardFile(CardFile& file, OpeningRule rule)
{
    if (rule == OpeningRule::Startup && isMissing(file.fileName())) {
        try {
            // Exclusive: a file that appeared meanwhile is not emptied.
            file.create(true);
            return {CardFileOpening::Created, std::nullopt, QString()};
        } catch (const CardFileError& error) {
            return {CardFileOpening::CreateFailed, error, QString()};
        }
    }
    try {
        file.openExisting();
        return {CardFileOpening::Opened, std::nullopt, file.takeRecoveryNotice()};
    } catch (const CardFileError& error) {
        if (error.code() == Code::Locked)
            return readOnlyAfter(file, CardFileOpening::LockedReadOnly, error);
        const int why = error.systemError();
        // These errno values refuse writing while the file may still be readable.
        const bool mayRead = why == EACCES || why == EPERM || why == EROFS || why == ETXTBSY;
        // Chosen never falls back here; it is read-only only when the file is Locked.
        if (rule == OpeningRule::Startup && error.code() == Code::OpenFailed && mayRead)
            return readOnlyAfter(file, CardFileOpening::ReadOnly, error);
        return {CardFileOpening::Failed, error, QString()};
    }
}
