#pragma once

// Where the help pages are: "html/index.html" under the current directory, else the copy
// installed with the program.

#include <QString>
#include <QStringList>

#include <optional>

// The places looked at, in order: the current directory's pages, the pages beside the program
// (share/kardolia/html next to its bin folder, also in the build tree), the install prefix's.
QStringList helpIndexCandidates(const QString& currentDir);

// The first of them that exists.
std::optional<QString> findHelpIndex(const QString& currentDir);
