/*
 * Lists the places the help index may be, in search order, and picks the first that is an existing
 * file.
 */
#include "session/helppages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QStringList helpIndexCandidates(const QString& currentDir)
{
    const QString index = QStringLiteral("index.html");
    QStringList candidates{QDir(currentDir).absoluteFilePath(QStringLiteral("html/") + index)};
    const QDir programDir(QCoreApplication::applicationDirPath());
    candidates.append(QDir::cleanPath(
        programDir.absoluteFilePath(QStringLiteral("../share/kardolia/html/") + index)));
#ifdef KARDOLIA_INSTALLED_HELP_DIR
    candidates.append(QDir(QStringLiteral(KARDOLIA_INSTALLED_HELP_DIR)).absoluteFilePath(index));
#endif
    // When two places resolve to the same path, only its first occurrence stays, so the search
    // order is kept.
    candidates.removeDuplicates();
    return candidates;
}

std::optional<QString> findHelpIndex(const QString& currentDir)
{
    for (const QString& candidate : helpIndexCandidates(currentDir)) {
        // A directory or a missing path fails this test; with no match the result is nullopt.
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return std::nullopt;
}
