#pragma once

#include "store/cardfileerror.h"
#include "store/cardrecord.h"

#include <QString>

#include <functional>

// What tells one state of the card file from another without reading it: which file it is, its
// size and the time of its last change. A listing trusts the record numbers it holds only while
// the file's stamp is the one taken before it was read.
struct CardFileStamp
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 modifiedSeconds = 0;
    qint64 modifiedNanoseconds = 0;

    friend bool operator==(const CardFileStamp&, const CardFileStamp&) = default;
};

struct stat;
namespace fileio {
class AtomicFile;
}
namespace writejournal {
struct Recovery;
}

// The card file in use: a headerless file of 736-byte records addressed by 0-based number.
// Every failing operation throws CardFileError; none returns an error value.
//
// Held open for writing, the file carries an advisory lock, so a second window of the program
// opens it read-only. Before every write the file's name must still lead to the file held open;
// a failed write leaves the file exactly as it was.
class CardFile
{
public:
    // Positions past 2^31 - 1 cannot be carried by the signed 32-bit record number.
    static constexpr qint64 MaxRecords = qint64(1) << 31;

    CardFile() = default;
    ~CardFile();
    CardFile(const CardFile&) = delete;
    CardFile& operator=(const CardFile&) = delete;

    // Makes `fileName` the one the next open or create uses; gives up any file held open.
    void bind(const QString& fileName);
    QString fileName() const { return m_fileName; }

    // Opens the bound file for reading and writing; it must exist and be a regular file of at
    // most MaxRecords records. Locked when another window holds it. Positions at record 0.
    void openExisting();
    // Opens the bound file for reading only (start-up fallback); writes then fail.
    void openReadOnly();
    // Creates the bound file empty and opens it read-write. An existing one is emptied, unless
    // `onlyWhenMissing`, which fails with CreateFailed (EEXIST) instead.
    void create(bool onlyWhenMissing = false);
    void close();

    bool isOpen() const { return m_fd >= 0; }
    bool isReadOnly() const { return m_fd >= 0 && m_readOnly; }

    // File size divided by 736, remainder dropped.
    qint64 recordCount() const;
    // Position at byte 736·k. Negative k fails. No check against the record count.
    void seek(qint64 k);
    // The 736 bytes at the position; fails when fewer remain (the position then moves to the
    // file's end, so a scan cannot stall on a short trailing piece).
    CardRecord readNext();
    // Writes at the position and advances; the bytes reach the disk before it returns. On
    // failure the file is as it was before.
    void writeNext(const CardRecord& record);

    CardRecord readAt(qint64 k);
    // Writes record k in place or appends it at k == recordCount(); a k past the end is
    // refused with PastEnd, so no write ever leaves a gap of undefined records.
    void writeAt(qint64 k, const CardRecord& record);
    // Writes record k in place only if it still holds `expected` (the card as it was read),
    // so an edit never lands on another card; Changed otherwise.
    void replaceAt(qint64 k, const CardRecord& expected, const CardRecord& record);

    // Reads every whole record from record 0 on, in file order, in large blocks. A trailing
    // piece shorter than a record is not a card and is passed over. `visit` returns false to
    // stop early. The position afterwards is unspecified.
    void forEachRecord(const std::function<bool(qint64 index, const CardRecord&)>& visit);
    // The same scan over the records where they lie in the read buffer, nothing copied; a view
    // is valid only during its call.
    void forEachRecordView(const std::function<bool(qint64 index, CardRecordView)>& visit);

    // The open file's stamp as it is now.
    CardFileStamp stamp() const;

    // Fails with Replaced when the name no longer leads to the file held open (renamed over or
    // removed by another program); the file is then reopened by its name first.
    void ensureNotReplaced();
    // The permission bits of the open file.
    int permissions() const;
    // Puts `replacement` (the new card file written whole, not yet committed) in the place of
    // the bound name and takes it up. It is locked before its rename, so no other window can
    // take it in between. Right before the rename the name must still lead to the file held
    // open: a file another program put there while the new one was written is not replaced
    // (Replaced then, and nothing is changed); only one put there in the instant between that
    // check and the rename could be. WriteFailed when the rename fails; the card file is then as
    // it was.
    void commitReplacement(fileio::AtomicFile& replacement);
    // The advisory lock of a window that writes the file; false when another one holds it.
    static bool lockForWriting(int fd);

    // What an opening for writing found that the user should know, though the file opened: a
    // record of an unfinished change beside the file that did not belong to it and was moved
    // aside, or a torn change that could not be put back. Empty when there is nothing to say;
    // taking it clears it.
    QString takeRecoveryNotice();

private:
    void open(int flags, CardFileError::Code failure, bool lock);
    // The open file's fstat(2), or `failure` with the system error.
    struct stat status(CardFileError::Code failure) const;
    void requireOpen() const;
    void requireWritable();
    // Puts the bytes a failed write covered back; false when that failed too.
    bool restore(qint64 offset, qint64 oldSize, const QByteArray& oldBytes);
    void noteRecovery(const writejournal::Recovery& recovery);
    [[noreturn]] void fail(CardFileError::Code code, const QString& reason) const;
    [[noreturn]] void failSystem(CardFileError::Code code, int error) const;

    QString m_fileName;
    int m_fd = -1;
    bool m_readOnly = false;
    qint64 m_position = 0; // in bytes
    quint64 m_device = 0;
    quint64 m_inode = 0;
    QString m_recoveryNotice;
};
