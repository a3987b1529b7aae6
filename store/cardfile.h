#pragma once

#include "store/cardfileerror.h"
#include "store/cardrecord.h"

#include <QFile>
#include <QString>

#include <functional>

// The card file in use: a headerless file of 736-byte records addressed by 0-based number.
// Every failing operation throws CardFileError; none returns an error value.
class CardFile
{
public:
    CardFile() = default;
    CardFile(const CardFile&) = delete;
    CardFile& operator=(const CardFile&) = delete;

    // Makes `fileName` the one the next open or create uses; gives up any file held open.
    void bind(const QString& fileName);
    QString fileName() const { return m_fileName; }

    // Opens the bound file for reading and writing; it must exist. Positions at record 0.
    void openExisting();
    // Opens the bound file for reading only (start-up fallback); writes then fail.
    void openReadOnly();
    // Creates the bound file empty (an existing one is emptied) and opens it read-write.
    void create();
    void close();

    bool isOpen() const;
    bool isReadOnly() const;

    // File size divided by 736, remainder dropped.
    qint64 recordCount() const;
    // Position at byte 736·k. Negative k fails. No check against the record count.
    void seek(qint64 k);
    // The 736 bytes at the position; fails when fewer remain (the position then moves to the
    // file's end, so a scan cannot stall on a short trailing piece).
    CardRecord readNext();
    // Writes at the position and advances; the bytes are handed to the operating system at once.
    void writeNext(const CardRecord& record);
    bool atEnd() const;

    CardRecord readAt(qint64 k);
    // Writes record k in place or appends it at k == recordCount(); a k past the end is
    // refused with PastEnd, so no write ever leaves a gap of undefined records.
    void writeAt(qint64 k, const CardRecord& record);

    // Reads every whole record from record 0 on, in file order, in large blocks. A trailing
    // piece shorter than a record is not a card and is passed over. `visit` returns false to
    // stop early. The position afterwards is unspecified.
    void forEachRecord(const std::function<bool(qint64 index, const CardRecord&)>& visit);

private:
    void requireOpen() const;
    [[noreturn]] void fail(CardFileError::Code code, const QString& reason) const;

    QString m_fileName;
    QFile m_file;
    bool m_readOnly = false;
};
