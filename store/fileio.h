#pragma once

// The file layer under the card store: the few system calls that change files, each of which a
// test can make fail on purpose, and a file rewritten whole through a temporary file.
//
// Anything that rewrites a file of the user's (the card file, the work file, an exported page,
// the settings file) should go through AtomicFile: it never leaves the file half-written, keeps
// the file's permissions, and its failures can be provoked by failNth() in tests.

#include "store/result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <sys/types.h>

namespace fileio {

enum class Operation
{
    Write, // one write(2)/pwrite(2) call
    Flush, // one fdatasync(2)/fsync(2) call, or one wait for a part of a file (flushRange)
    Rename,
    Close,
    Create, // the open(2) that creates AtomicFile's temporary file
};

// Test seam: the n-th call of `operation` from now on (1 = the next one) fails with the system
// error `error` (ENOSPC, EACCES, EIO, …) without touching the file. One fault per operation.
void failNth(Operation operation, int n, int error);
// Removes every planted fault and restarts the counts.
void clearFaults();
// Calls of `operation` since the last clearFaults().
int callCount(Operation operation);

// Each returns 0 on success or the system error (errno).
// Writes all bytes at `offset`, going on after short writes.
int writeAt(int fd, QByteArrayView bytes, qint64 offset);
// The same with plain system calls that no planted fault reaches: for the write journal and for
// putting old bytes back after a failed write, which must work whatever a test plants.
int writeAtBypassingFaults(int fd, QByteArrayView bytes, qint64 offset);
// Reads up to `size` bytes at `offset`, going on after short reads: how many (fewer only at the
// file's end), or -1 with errno set. Reading is no part of the seam.
qint64 readAt(int fd, char* data, qint64 size, qint64 offset);
// Hands written data to the disk.
int flush(int fd);
// Hands the bytes [offset, offset + size) to the disk and waits until they are there, having
// started the writing of [offset + size, offset + 2 * size) first. ENOTSUP where the file system
// cannot write a part alone.
int flushRange(int fd, qint64 offset, qint64 size);
int renameFile(const QString& from, const QString& to);
// Puts `from` in the place of `to` like renameFile (and counted as a Rename), but a regular file
// or a link at `to` is swapped with `from` instead of replaced (`swapped` then true, and `from`
// names what was at `to`). ext4 pushes a file renamed over another to the disk with the next
// journal commit, as if flushed; a swap is spared that.
int swapOrRename(const QString& from, const QString& to, bool& swapped);
int closeFile(int fd);
// Closes `fd` on a short-lived worker thread, for a descriptor whose last close is slow: that of
// a big file that has lost its name, whose blocks the system frees then.
void closeInBackground(int fd);

// The system error in Russian, a capitalised phrase without a full stop: "Нет места на диске".
QString reason(int error);
// What a name that is no regular file leads to, by its st_mode, in Russian: "папка", "канал
// (FIFO)", …
QString kindName(unsigned mode);

// A file written whole beside its target and renamed over it on commit, so the target is either
// the old file or the new one. Not committed, the temporary file is removed.
class AtomicFile
{
public:
    enum class Links
    {
        Follow,  // a symbolic link at the name stays; the file it leads to is replaced
        Replace, // a symbolic link at the name is itself replaced, never written through
    };

    // Bytes gathered before each write(2): large pieces keep a rewrite of a big file cheap.
    static constexpr qsizetype BufferSize = qsizetype(1) << 20;

    explicit AtomicFile(const QString& fileName, Links links = Links::Follow);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file. Its permissions are `mode` when given (>= 0), otherwise those
    // of the existing target, otherwise 0666 less the umask.
    Result<> open(int mode = -1);
    // Gathers the bytes and hands them to the system in pieces of BufferSize.
    Result<> write(QByteArrayView bytes);
    // For a large file the program does not read back (a page): every StreamWindow written goes
    // to the disk while the next is written, and is then dropped from the page cache. Writing it
    // then reuses a few pages of memory instead of taking new ones for the whole file, and the
    // commit has little left to flush. Set before the first write.
    static constexpr qint64 StreamWindow = qint64(8) << 20;
    void streamToDisk() { m_streamed = true; }
    // Flushes, closes and renames over the target. With keepOpen the file stays open for
    // reading and writing and takeHandle() hands it over.
    Result<> commit(bool keepOpen = false);
    // Closes and puts the file in the target's place without waiting for the disk (swapOrRename,
    // so the file system does not flush it behind our back): after a crash the target may be the
    // old file, the new one, or empty or partly written. Only for a copy of data whose safe place
    // is another file (the work file of a deletion), never for the user's only copy.
    Result<> commitUnflushed();
    void discard();
    // The temporary file's descriptor while open, -1 otherwise.
    int handle() const { return m_fd; }
    // The temporary file's name while open, for a writer that opens it by name itself.
    QString temporaryFileName() const { return m_temporary; }
    int takeHandle();

    // The file that is replaced (a followed link's target).
    QString fileName() const { return m_target; }

    // Removes the temporary files that writers of `fileName` killed before their rename left
    // beside it. Only for a file whose writers are kept out meanwhile (the card file, locked).
    // Returns how many were removed.
    static int removeLeftovers(const QString& fileName, Links links = Links::Follow);
    // The same for a file that other programs may be writing right now (the settings file):
    // only temporary files untouched for `minimumAgeSeconds` go, far longer than any rewrite
    // takes, so a writer at work keeps its own.
    static int removeStaleLeftovers(const QString& fileName, qint64 minimumAgeSeconds,
                                    Links links = Links::Follow);

private:
    static QString resolved(const QString& fileName, Links links);
    Result<> writeBuffer();
    // The streaming of what writeBuffer() wrote: 0, or the system error of a part that did not
    // reach the disk.
    int streamWritten();
    Result<> finish(bool keepOpen, bool toDisk);
    // The target opened for reading when it is a big regular file, -1 otherwise.
    int openReplaced() const;
    // Gives the file up; the failure's message is the error's Russian phrase.
    Result<> fail(int error);

    QString m_target;
    QString m_temporary;
    QByteArray m_buffer;
    qint64 m_written = 0;
    bool m_streamed = false;
    qint64 m_streamedTo = 0; // while streaming, the end of what is on the disk and dropped
    int m_fd = -1;
    int m_replaced = -1; // the file a commit replaced, given up when this object is
    int m_error = 0;     // of the failure that gave the file up, answered again by a later call
};

} // namespace fileio
