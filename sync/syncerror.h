#pragma once

// What stops a sync: a server that cannot be reached or answers wrongly, a card file that
// cannot be written or changed under the sync. The text is Russian and names the server or the
// file; the command line prints it, the window shows it.

#include <QString>

#include <stdexcept>

class SyncError : public std::runtime_error
{
public:
    enum class Kind
    {
        Server, // the server refused, failed or could not be reached
        File,   // the card file, the sync state or the conflicts file
    };
    SyncError(Kind kind, const QString& message)
        : std::runtime_error(message.toStdString()), m_kind(kind), m_message(message)
    {
    }
    Kind kind() const { return m_kind; }
    QString message() const { return m_message; }

private:
    Kind m_kind;
    QString m_message;
};
