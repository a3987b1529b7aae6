#pragma once

// Internal to the store: the Russian texts of CardFileError, shared by the card file and the
// deletion so that both name a file the same way.

#include "store/cardfileerror.h"
#include "store/result.h"

#include <QString>

namespace cardfilemessages {

// The text for `code` naming `fileName` (shown with native separators). `detail` is the reason
// (for PastEnd: the record number); a trailing full stop of it is dropped.
QString text(CardFileError::Code code, const QString& fileName, const QString& detail);

inline CardFileError error(CardFileError::Code code, const QString& fileName, const QString& detail)
{
    return CardFileError(code, text(code, fileName, detail));
}

// The failure of a system call, its reason taken from the system's error.
CardFileError systemError(CardFileError::Code code, const QString& fileName, int error);

// Throws systemError for a step of a file's rewrite that failed.
inline void require(const Result<>& step, CardFileError::Code code, const QString& fileName)
{
    if (!step)
        throw systemError(code, fileName, step.failure().systemError);
}

} // namespace cardfilemessages
