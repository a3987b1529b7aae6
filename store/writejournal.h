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
// (then nothing may be written).
int begin(const QString& cardFileName, qint64 offset, qint64 oldSize, QByteArrayView oldBytes,
          QByteArrayView newBytes);
// The write is done (and on the disk): the record goes.
void end(const QString& cardFileName);
// Puts a torn write of a program that ended in the middle of it back, on the card file open for
// writing at `fd` and held by this program alone. Returns whether the file was changed.
bool recover(const QString& cardFileName, int fd);

} // namespace writejournal
