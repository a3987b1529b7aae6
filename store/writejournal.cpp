#include "store/writejournal.h"

#include "store/fileio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstdio>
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

    // Always a file of our own making: whatever is at the name (a record a failed removal left,
    // or a link someone put there to have us overwrite its target) goes first, never followed.
    const QByteArray name = encodedName(cardFileName);
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(name.constData(), flags, 0600);
    if (fd < 0 && errno == EEXIST) {
        if (::unlink(name.constData()) != 0)
            return EEXIST;
        fd = ::open(name.constData(), flags, 0600);
    }
    if (fd < 0)
        return errno;
    int error = 0;
    if (const int failed = fileio::writeAtBypassingFaults(fd, {record, JournalSize}, 0))
        error = failed;
    else if (::fdatasync(fd) != 0)
        error = errno;
    ::close(fd);
    if (error != 0)
        ::unlink(name.constData());
    return error;
}

void end(const QString& cardFileName)
{
    ::unlink(encodedName(cardFileName).constData());
}

namespace {

// Moves the record at `name` to a free name beside it, never over another file.
QString moveAside(const QByteArray& name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray aside = name + ".rejected";
        if (attempt > 0)
            aside += '.' + QByteArray::number(attempt);
        if (::renameat2(AT_FDCWD, name.constData(), AT_FDCWD, aside.constData(),
                        RENAME_NOREPLACE) == 0)
            return QFile::decodeName(aside);
        if (errno != EEXIST)
            return QString();
    }
    return QString();
}

struct Record
{
    qint64 offset = 0;
    qint64 oldSize = 0;
    qint32 oldLength = 0;
    qint32 newLength = 0;
    const char* oldBytes = nullptr;
    const char* newBytes = nullptr;
};

// Whether the record describes a write this store makes: one whole record on a record boundary
// inside the old file or at its end, covering what the old file had there.
bool isWellFormed(const Record& r)
{
    // Far beyond any card file, and no sum below can overflow.
    constexpr qint64 Limit = qint64(1) << 48;
    if (r.offset < 0 || r.oldSize < 0 || r.oldSize > Limit || r.offset % MaxBytes != 0 ||
        r.offset > r.oldSize)
        return false;
    if (r.newLength != MaxBytes)
        return false;
    return r.oldLength == std::min<qint64>(r.newLength, r.oldSize - r.offset);
}

} // namespace

Recovery recover(const QString& cardFileName, int fd)
{
    using Outcome = Recovery::Outcome;
    const QByteArray name = encodedName(cardFileName);
    // Non-blocking: a FIFO at the name must not hang the opening.
    const int journal = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (journal < 0) {
        if (errno == ENOENT)
            return {};
        // A link or something else that cannot be read as our record.
        return {Outcome::MovedAside, moveAside(name), 0};
    }
    struct stat journalInfo;
    if (::fstat(journal, &journalInfo) != 0 || !S_ISREG(journalInfo.st_mode)) {
        ::close(journal);
        return {Outcome::MovedAside, moveAside(name), 0};
    }
    char bytes[JournalSize] = {};
    const qint64 n = fileio::readAt(journal, bytes, JournalSize, 0);
    ::close(journal);
    // A record not whole was cut short before its write began: the card file was not touched.
    const bool whole =
        n == JournalSize && std::memcmp(bytes + MagicOffset, Magic, MagicSize) == 0 &&
        qFromLittleEndian<quint32>(bytes + ChecksumOffset) == fnv1a(bytes, ChecksumOffset);
    if (!whole) {
        ::unlink(name.constData());
        return {};
    }
    Record r;
    r.offset = qFromLittleEndian<qint64>(bytes + WriteOffsetOffset);
    r.oldSize = qFromLittleEndian<qint64>(bytes + OldSizeOffset);
    r.oldLength = qFromLittleEndian<qint32>(bytes + OldLengthOffset);
    r.newLength = qFromLittleEndian<qint32>(bytes + NewLengthOffset);
    r.oldBytes = bytes + OldBytesOffset;
    r.newBytes = bytes + NewBytesOffset;

    struct stat info;
    if (::fstat(fd, &info) != 0)
        return {Outcome::Failed, QString(), errno};
    const qint64 size = info.st_size;
    const bool wellFormed = isWellFormed(r);
    const qint64 grown = wellFormed ? std::max(r.oldSize, r.offset + r.newLength) : 0;
    bool belongs = wellFormed && size >= r.oldSize && size <= grown;
    // Every byte the write covers is the old one or the new one: a torn write mixes the two,
    // a file restored or replaced since holds other bytes.
    char now[MaxBytes] = {};
    const qint64 present = belongs ? std::min<qint64>(r.newLength, size - r.offset) : 0;
    if (belongs && fileio::readAt(fd, now, present, r.offset) != present)
        return {Outcome::Failed, QString(), errno ? errno : EIO};
    bool whollyNew = size == grown && present == r.newLength;
    for (qint64 i = 0; belongs && i < present; ++i) {
        const bool isNew = now[i] == r.newBytes[i];
        const bool isOld = i < r.oldLength && now[i] == r.oldBytes[i];
        belongs = isNew || isOld;
        whollyNew = whollyNew && isNew;
    }
    if (!belongs)
        return {Outcome::MovedAside, moveAside(name), 0};
    if (whollyNew) {
        ::unlink(name.constData());
        return {Outcome::Completed, QString(), 0};
    }
    // Torn: the old bytes go back and an append is taken away again.
    if (const int error = fileio::writeAtBypassingFaults(fd, {r.oldBytes, r.oldLength}, r.offset))
        return {Outcome::Failed, QString(), error};
    if (size > r.oldSize && ::ftruncate(fd, r.oldSize) != 0)
        return {Outcome::Failed, QString(), errno};
    if (::fdatasync(fd) != 0)
        return {Outcome::Failed, QString(), errno};
    ::unlink(name.constData());
    return {Outcome::PutBack, QString(), 0};
}

} // namespace writejournal
