/*
 * Builds the exception that output jobs throw, and its message: what failed, the file in native
 * separators, then the trimmed reason.
 */
#include "output/outputerror.h"

#include <QDir>

OutputError::OutputError(const QString& message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

QString outputErrorText(const QString& what, const QString& name, const QString& reason)
{
    QString text = QStringLiteral("%1 \"%2\"").arg(what, QDir::toNativeSeparators(name));
    QString detail = reason.trimmed();
    // Trailing dots go, so the one added at the end is never doubled: "Disk full." gives "...:
    // Disk full.".
    while (detail.endsWith(QLatin1Char('.')))
        detail.chop(1);
    if (!detail.isEmpty())
        text += QStringLiteral(": ") + detail;
    return text + QLatin1Char('.');
}
