#pragma once

#include <QString>

#include <stdexcept>

// The input/output error of the card store: a code and a Russian text naming the file.
class CardFileError : public std::runtime_error
{
public:
    enum class Code
    {
        NotOpen,    // no card file is open
        OpenFailed, // missing, or cannot be opened as asked
        CreateFailed,
        ReadFailed,  // fewer than a record's bytes left, or the read itself failed
        WriteFailed, // the file is read-only, or the write failed
        SeekFailed,  // negative record number
        PastEnd,     // a write in place past the file's end would leave a gap
    };

    CardFileError(Code code, const QString& message);

    Code code() const { return m_code; }
    QString message() const { return m_message; }

private:
    Code m_code;
    QString m_message;
};
