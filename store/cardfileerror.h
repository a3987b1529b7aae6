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
        NotRegular,  // the name leads to a folder, a FIFO, a device: not a card file
        TooLarge,    // more records than a signed 32-bit record number can address
        Locked,      // another window of the program holds the file open for writing
        Replaced,    // the name no longer leads to the file held open; nothing was written
        Changed,     // the card on view is no longer at its place in the file; nothing written
    };

    CardFileError(Code code, const QString& message, int systemError = 0);

    Code code() const { return m_code; }
    QString message() const { return m_message; }
    // The errno behind the failure, 0 when there is none.
    int systemError() const { return m_systemError; }

private:
    Code m_code;
    QString m_message;
    int m_systemError = 0;
};
