#pragma once

#include <QString>

#include <stdexcept>

// A failure of an output command (the HTML page, the print job): a Russian text that names the
// file or the printer and the reason.
class OutputError : public std::runtime_error
{
public:
    explicit OutputError(const QString& message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// "<what> \"<name>\": <reason>." with the name in native separators; the reason's own trailing
// full stop is dropped.
QString outputErrorText(const QString& what, const QString& name, const QString& reason);
