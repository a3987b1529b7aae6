#pragma once

// "kardolia --sync": the card file with a CardDAV address book, from the command line.

#include "app/commandline.h"

#include <QString>
#include <QStringList>

#include <optional>

class QTextStream;

// Takes the sync's URL (an http:// or https:// first argument) out of `positional` into
// `command` and checks the sync's options; the reason when they are wrong.
std::optional<QString> takeSyncArguments(CommandLine& command, QStringList& positional,
                                         const QString& user, bool userSet, bool passwordFromStdin);

// Syncs and prints the summary; a failure goes to `err` naming the server or the file.
// ExitSuccess, or ExitFileFailure on any file or server error. `showProgress` when standard
// error is a terminal.
int runSyncCommand(const CommandLine& command, QTextStream& out, QTextStream& err,
                   bool showProgress);
