#include "store/writejournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace writejournal {

namespace {

constexpr char Magic[MagicSize] = {'K', 'C', 'F', 'W', 'J', 'N', 'L', '1'};

quint32 fnv1a(const char* data, int size)
{
    quint32 hash = 2166136261u;
    for (int i = 0; i < size; ++i) {
        hash ^= static_cast<unsigned char>(data[i]);
        hash *= 16777619u;
    }
    return hash;
}

bool writeAll(int fd, const char* data, qint64 size, qint64 offset)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size_t(size), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
        offset += n;
    }
    return true;
}

qint64 readAll(int fd, char* data, qint64 size, qint64 offset)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, data + done, size_t(size - done), offset + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

QByteArray encodedName(const QString& cardFileName)
{
    return QFile::encodeName(journalName(cardFileName));
}

} // namespace

QString journalName(const QString& cardFileName)
{
    const QFileInfo card(cardFileName);
    return card.absoluteDir().filePath(QLatin1Char('.') + card.fileName() +
                                       QStringLiteral(".journal"));
}

int begin(const QString& cardFileName, qint64 offset, qint64 oldSize, QByteArrayView oldBytes,
          QByteArrayView newBytes)
{
    if (oldBytes.size() > MaxBytes || newBytes.size() > MaxBytes)
        return EINVAL;
    char record[JournalSize] = {};
    std::memcpy(record + MagicOffset, Magic, MagicSize);
    qToLittleEndian<qint64>(offset, record + WriteOffsetOffset);
    qToLittleEndian<qint64>(oldSize, record + OldSizeOffset);
    qToLittleEndian<qint32>(qint32(oldBytes.size()), record + OldLengthOffset);
    qToLittleEndian<qint32>(qint32(newBytes.size()), record + NewLengthOffset);
    // An append covers no old bytes (and an empty view may carry no pointer at all).
    if (!oldBytes.isEmpty())
        std::memcpy(record + OldBytesOffset, oldBytes.data(), size_t(oldBytes.size()));
    if (!newBytes.isEmpty())
        std::memcpy(record + NewBytesOffset, newBytes.data(), size_t(newBytes.size()));
    qToLittleEndian<quint32>(fnv1a(record, ChecksumOffset), record + ChecksumOffset);

    const int fd = ::open(encodedName(cardFileName).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    int error = 0;
    if (!writeAll(fd, record, JournalSize, 0))
        error = errno ? errno : EIO;
    else if (::fdatasync(fd) != 0)
        error = errno;
    ::close(fd);
    if (error != 0)
        ::unlink(encodedName(cardFileName).constData());
    return error;
}

void end(const QString& cardFileName)
{
    ::unlink(encodedName(cardFileName).constData());
}

bool recover(const QString& cardFileName, int fd)
{
    const QByteArray name = encodedName(cardFileName);
    const int journal = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (journal < 0)
        return false;
    char record[JournalSize];
    const qint64 n = readAll(journal, record, JournalSize, 0);
    ::close(journal);
    // A journal not whole was cut short before its write began: the card file was not touched.
    const bool whole =
        n == JournalSize && std::memcmp(record + MagicOffset, Magic, MagicSize) == 0 &&
        qFromLittleEndian<quint32>(record + ChecksumOffset) == fnv1a(record, ChecksumOffset);
    const qint64 offset = qFromLittleEndian<qint64>(record + WriteOffsetOffset);
    const qint64 oldSize = qFromLittleEndian<qint64>(record + OldSizeOffset);
    const qint32 oldLength = qFromLittleEndian<qint32>(record + OldLengthOffset);
    const qint32 newLength = qFromLittleEndian<qint32>(record + NewLengthOffset);
    if (!whole || offset < 0 || oldSize < 0 || oldLength < 0 || oldLength > MaxBytes ||
        newLength < 0 || newLength > MaxBytes) {
        ::unlink(name.constData());
        return false;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return false;
    char now[MaxBytes];
    const qint64 present = readAll(fd, now, newLength, offset);
    const bool done = present == newLength &&
                      std::memcmp(now, record + NewBytesOffset, size_t(newLength)) == 0 &&
                      qint64(info.st_size) == std::max(oldSize, offset + newLength);
    bool changed = false;
    if (!done) {
        // Torn: the old bytes go back and an append is taken away again.
        if (!writeAll(fd, record + OldBytesOffset, oldLength, offset))
            return false;
        if (qint64(info.st_size) > oldSize && ::ftruncate(fd, oldSize) != 0)
            return false;
        if (::fdatasync(fd) != 0)
            return false;
        changed = true;
    }
    ::unlink(name.constData());
    return changed;
}

} // namespace writejournal
