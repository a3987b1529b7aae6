#pragma once

#include "store/cardfileerror.h"

#include <QString>

#include <optional>

class CardFile;

// How a card file was taken up.
enum class CardFileOpening
{
    Opened,         // read-write, locked for this window
    Created,        // was missing, created empty now
    ReadOnly,       // exists but may not be written: opened for reading only
    LockedReadOnly, // another window writes it: opened for reading only
    Failed,         // not opened (missing, unreadable, not a regular file, too large)
    CreateFailed,   // was missing and could not be created
};

enum class OpeningRule
{
    // Start-up: create the file only when missing, never empty an existing one; fall back to
    // reading only where writing is not allowed.
    Startup,
    // A file the user chose to open: it must exist; read-only only when another window has it.
    Chosen,
};

struct CardFileOpeningResult
{
    CardFileOpening outcome;
    // Why the file is read-only or not open; nothing when it opened read-write.
    std::optional<CardFileError> error;
    // What the user should know though the file opened (CardFile::takeRecoveryNotice()).
    QString notice;
};

// Opens the file `file` is bound to by `rule`. Throws nothing.
CardFileOpeningResult openCardFile(CardFile& file, OpeningRule rule);
