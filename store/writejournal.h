#pragma once

// The one write in place that a card file has under way, kept in a small file beside it until
// the write is on the disk. A program killed while the system copies a record into the file can
// leave part of the new record over part of the old one (a write that crosses a page is not
// done in one step). The next opening of the card file puts such a torn write back, so the file
// is always as it was before the write or as after it.

#include <QByteArrayView>
#include <QString>

#include <cstdint>

namespace writejournal {

// Layout of the journal file, little-endian.
inline constexpr int MagicOffset = 0;
inline constexpr int MagicSize = 8;
inline constexpr int WriteOffsetOffset = 8; // int64: where the write goes in the card file
inline constexpr int OldSizeOffset = 16;    // int64: the card file's size before the write
inline constexpr int OldLengthOffset = 24;  // int32: bytes the write covers of the old file
inline constexpr int NewLengthOffset = 28;  // int32: bytes written
inline constexpr int OldBytesOffset = 32;   // the old bytes, room for one record
inline constexpr int MaxBytes = 736;
inline constexpr int NewBytesOffset = OldBytesOffset + MaxBytes;
inline constexpr int ChecksumOffset = NewBytesOffset + MaxBytes; // uint32, FNV-1a of all before
inline constexpr int JournalSize = ChecksumOffset + 4;
static_assert(WriteOffsetOffset == MagicOffset + MagicSize);
static_assert(OldBytesOffset == NewLengthOffset + 4);
static_assert(JournalSize == 1508);

QString journalName(const QString& cardFileName);

// Records the write about to be made and puts the record on the disk; an errno value on failure
// (then no record is left). The record is a new file: a link or anything else at its name is
// never written through, only removed.
int begin(const QString& cardFileName, qint64 offset, qint64 oldSize, QByteArrayView oldBytes,
          QByteArrayView newBytes);
// The write is done (and on the disk): the record goes.
void end(const QString& cardFileName);

struct Recovery
{
    enum class Outcome
    {
        None,       // no record, or one whose write never began: the file was not touched
        Completed,  // the recorded write had reached the file whole
        PutBack,    // a torn write was put back: the file is as before it
        MovedAside, // the record does not belong to the file as it is now: left as it is
        Failed,     // the file could not be put back; the record stays for the next opening
    };
    Outcome outcome = Outcome::None;
    // Where a record that did not belong was moved (MovedAside), empty if it could not be.
    QString asideName;
    int error = 0; // Failed: the system error
};

// Puts a torn write of a program that ended in the middle of it back, on the card file open for
// writing at `fd` and held by this program alone. The record is applied only when it provably
// belongs to the file as it is now: its write lies on a record boundary inside the file, the
// file's size is the old one or grown by that write, and every byte the write covers is either
// the old or the new byte. Any other record (the file was restored or replaced since, or the
// record is forged) leaves the file exactly as it is and is moved aside, never deleted.
Recovery recover(const QString& cardFileName, int fd);

} // namespace writejournal
