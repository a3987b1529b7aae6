#include "store/cardfile.h"

#include "store/cardfilemessages.h"
#include "store/fileio.h"
#include "store/writejournal.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using cardformat::RecordSize;
using Code = CardFileError::Code;

namespace {

// Records per read of forEachRecord: 256 · 736 bytes = 184 KiB.
constexpr qint64 BlockRecords = 256;

QString readOnlyReason()
{
    return QStringLiteral("Файл открыт только для чтения");
}

} // namespace

CardFile::~CardFile()
{
    close();
}

void CardFile::bind(const QString& fileName)
{
    close();
    m_fileName = fileName;
}

void CardFile::open(int flags, Code failure, bool lock)
{
    close();
    // Non-blocking, so a FIFO at the name cannot hang the program in open(2).
    const int fd =
        ::open(QFile::encodeName(m_fileName).constData(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
    struct stat info;
    if (fd < 0) {
        const int error = errno;
        // A folder refuses writing with EISDIR: say what it is instead.
        if (::stat(QFile::encodeName(m_fileName).constData(), &info) == 0 && !S_ISREG(info.st_mode))
            fail(Code::NotRegular, fileio::kindName(info.st_mode));
        failSystem(failure, error);
    }
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        failSystem(failure, error);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        fail(Code::NotRegular, fileio::kindName(info.st_mode));
    }
    if (lock && !lockForWriting(fd)) {
        ::close(fd);
        fail(Code::Locked, QString());
    }
    // A file about to be emptied may be of any size.
    if (!(flags & O_CREAT) && info.st_size / RecordSize > MaxRecords) {
        ::close(fd);
        fail(Code::TooLarge, QString());
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Held by this window alone now: a write a killed program left torn is put back, and what a
    // killed deletion left beside the file can go.
    if (lock) {
        if (flags & O_CREAT)
            writejournal::end(m_fileName); // the file is emptied: an old write is of no account
        else if ((flags & O_ACCMODE) == O_RDWR)
            noteRecovery(writejournal::recover(m_fileName, fd));
        fileio::AtomicFile::removeLeftovers(m_fileName);
    }
    m_fd = fd;
    m_readOnly = (flags & O_ACCMODE) == O_RDONLY;
    m_position = 0;
    m_device = quint64(info.st_dev);
    m_inode = quint64(info.st_ino);
}

void CardFile::openExisting()
{
    open(O_RDWR, Code::OpenFailed, true);
}

void CardFile::openReadOnly()
{
    open(O_RDONLY, Code::OpenFailed, false);
}

void CardFile::create(bool onlyWhenMissing)
{
    // Emptied only once it is known to be a regular file that no other window holds.
    open(O_RDWR | O_CREAT | (onlyWhenMissing ? O_EXCL : 0), Code::CreateFailed, true);
    if (::ftruncate(m_fd, 0) != 0) {
        const int error = errno;
        close();
        failSystem(Code::CreateFailed, error);
    }
}

void CardFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd); // also gives up the lock
    m_fd = -1;
    m_readOnly = false;
    m_position = 0;
}

bool CardFile::lockForWriting(int fd)
{
    // A file system without locks (some network shares) does not keep the user from writing.
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
}

struct stat CardFile::status(CardFileError::Code failure) const
{
    requireOpen();
    struct stat info;
    if (::fstat(m_fd, &info) != 0)
        failSystem(failure, errno);
    return info;
}

qint64 CardFile::recordCount() const
{
    return qint64(status(Code::ReadFailed).st_size) / RecordSize;
}

int CardFile::permissions() const
{
    return int(status(Code::ReadFailed).st_mode & 07777);
}

void CardFile::seek(qint64 k)
{
    requireOpen();
    if (k < 0 || k > std::numeric_limits<qint64>::max() / RecordSize)
        fail(Code::SeekFailed, QStringLiteral("недопустимый номер записи %1").arg(k));
    m_position = k * RecordSize;
}

CardRecord CardFile::readNext()
{
    requireOpen();
    char buffer[RecordSize];
    const qint64 n = fileio::readAt(m_fd, buffer, RecordSize, m_position);
    if (n != RecordSize) {
        const int error = errno;
        // Past the short piece, so a scan that goes on finds itself at the end.
        struct stat info;
        if (::fstat(m_fd, &info) == 0)
            m_position = std::max<qint64>(m_position, info.st_size);
        if (n < 0)
            failSystem(Code::ReadFailed, error);
        fail(Code::ReadFailed,
             QStringLiteral("до конца файла меньше %1 байт (прочитано %2)").arg(RecordSize).arg(n));
    }
    m_position += RecordSize;
    return CardRecord::fromBytes(QByteArrayView(buffer, RecordSize));
}

void CardFile::writeNext(const CardRecord& record)
{
    requireWritable();
    if (m_position / RecordSize >= MaxRecords)
        fail(Code::TooLarge, QString());
    const qint64 sizeBefore = status(Code::WriteFailed).st_size;
    // What the write covers, to put back should it fail halfway.
    QByteArray previous;
    if (m_position < sizeBefore) {
        previous.resize(std::min<qint64>(RecordSize, sizeBefore - m_position));
        if (fileio::readAt(m_fd, previous.data(), previous.size(), m_position) != previous.size())
            failSystem(Code::WriteFailed, errno ? errno : EIO);
    }
    // Kept beside the file until the record is on the disk, so a program killed in the middle
    // of the write leaves nothing torn for the next opening. Where it cannot be kept (a folder
    // the user may not write, a disk too full for it) the record is written all the same: the
    // write is still checked and undone on failure.
    const bool journaled =
        writejournal::begin(m_fileName, m_position, sizeBefore, previous, record.bytes()) == 0;
    int error = fileio::writeAt(m_fd, record.bytes(), m_position);
    if (error == 0)
        error = fileio::flush(m_fd);
    if (error != 0) {
        // Should putting the old bytes back fail too, the journal stays for the next opening.
        if (restore(m_position, sizeBefore, previous) && journaled)
            writejournal::end(m_fileName);
        failSystem(Code::WriteFailed, error);
    }
    if (journaled)
        writejournal::end(m_fileName);
    m_position += RecordSize;
}

bool CardFile::restore(qint64 offset, qint64 oldSize, const QByteArray& oldBytes)
{
    // The file goes back to what it was, whatever the seam plants.
    if (fileio::writeAtBypassingFaults(m_fd, oldBytes, offset) != 0)
        return false;
    struct stat info;
    if (::fstat(m_fd, &info) != 0)
        return false;
    if (info.st_size > oldSize && ::ftruncate(m_fd, oldSize) != 0)
        return false;
    return ::fdatasync(m_fd) == 0;
}

void CardFile::noteRecovery(const writejournal::Recovery& recovery)
{
    using Outcome = writejournal::Recovery::Outcome;
    const QString shown = QDir::toNativeSeparators(m_fileName);
    switch (recovery.outcome) {
    case Outcome::None:
    case Outcome::Completed:
    case Outcome::PutBack:
        return;
    case Outcome::MovedAside:
        m_recoveryNotice =
            QStringLiteral("Рядом с файлом %1 найдена запись о незаконченном изменении, которая "
                           "не относится к файлу в его нынешнем виде (файл заменён или "
                           "восстановлен из копии). Файл оставлен как есть.")
                .arg(shown);
        m_recoveryNotice +=
            recovery.asideName.isEmpty()
                ? QStringLiteral("\nЗапись оставлена на месте: %1.")
                      .arg(QDir::toNativeSeparators(writejournal::journalName(m_fileName)))
                : QStringLiteral("\nЗапись перенесена в %1.")
                      .arg(QDir::toNativeSeparators(recovery.asideName));
        return;
    case Outcome::Failed:
        m_recoveryNotice = QStringLiteral("Не удалось вернуть файл %1 в прежнее состояние после "
                                          "прерванной записи: %2. Попытка будет повторена при "
                                          "следующем открытии.")
                               .arg(shown, fileio::reason(recovery.error));
        return;
    }
}

QString CardFile::takeRecoveryNotice()
{
    return std::exchange(m_recoveryNotice, QString());
}

CardRecord CardFile::readAt(qint64 k)
{
    seek(k);
    return readNext();
}

void CardFile::writeAt(qint64 k, const CardRecord& record)
{
    requireOpen();
    if (k < 0)
        fail(Code::SeekFailed, QStringLiteral("недопустимый номер записи %1").arg(k));
    if (m_readOnly)
        fail(Code::WriteFailed, readOnlyReason());
    ensureNotReplaced();
    if (k > recordCount())
        fail(Code::PastEnd, QString::number(k));
    seek(k);
    writeNext(record);
}

void CardFile::replaceAt(qint64 k, const CardRecord& expected, const CardRecord& record)
{
    requireWritable();
    if (k < 0 || k >= recordCount() || readAt(k) != expected)
        fail(Code::Changed, QString());
    writeAt(k, record);
}

void CardFile::forEachRecord(const std::function<bool(qint64 index, const CardRecord&)>& visit)
{
    forEachRecordView([&](qint64 index, CardRecordView record) {
        return visit(index, CardRecord::fromBytes(record.bytes()));
    });
}

CardFileStamp CardFile::stamp() const
{
    const struct stat info = status(Code::ReadFailed);
    return {quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size),
            qint64(info.st_mtim.tv_sec), qint64(info.st_mtim.tv_nsec)};
}

void CardFile::forEachRecordView(const std::function<bool(qint64 index, CardRecordView)>& visit)
{
    const qint64 count = recordCount();
    QByteArray block(BlockRecords * RecordSize, Qt::Uninitialized);
    qint64 index = 0;
    while (index < count) {
        const qint64 wanted = std::min(BlockRecords, count - index) * RecordSize;
        const qint64 n = fileio::readAt(m_fd, block.data(), wanted, index * RecordSize);
        if (n < 0)
            failSystem(Code::ReadFailed, errno);
        const qint64 whole = n / RecordSize;
        for (qint64 i = 0; i < whole; ++i, ++index) {
            const char* at = block.constData() + i * RecordSize;
            if (!visit(index, CardRecordView(at)))
                return;
        }
        if (n < wanted) // the file shrank under us: what is left is not a card
            return;
    }
}

void CardFile::ensureNotReplaced()
{
    requireOpen();
    struct stat info;
    if (::stat(QFile::encodeName(m_fileName).constData(), &info) == 0 &&
        quint64(info.st_dev) == m_device && quint64(info.st_ino) == m_inode)
        return;
    // Writing on would go to a file nobody will see again: take up what the name leads to now.
    const bool wasReadOnly = m_readOnly;
    close();
    try {
        if (wasReadOnly)
            openReadOnly();
        else
            openExisting();
    } catch (const CardFileError& error) {
        if (error.code() == Code::Locked) {
            try {
                openReadOnly();
            } catch (const CardFileError&) {
            }
        }
    }
    fail(Code::Replaced, QString());
}

void CardFile::commitReplacement(fileio::AtomicFile& replacement)
{
    requireWritable(); // the name still leads to the file read
    if (!lockForWriting(replacement.handle())) {
        replacement.discard();
        fail(Code::Locked, QString());
    }
    if (const Result<> committed = replacement.commit(true); !committed)
        failSystem(Code::WriteFailed, committed.failure().systemError);
    close();
    m_fd = replacement.takeHandle();
    m_readOnly = false;
    m_position = 0;
    struct stat info;
    if (m_fd >= 0 && ::fstat(m_fd, &info) == 0) {
        m_device = quint64(info.st_dev);
        m_inode = quint64(info.st_ino);
    }
}

void CardFile::requireOpen() const
{
    if (m_fd < 0)
        fail(Code::NotOpen, QString());
}

void CardFile::requireWritable()
{
    requireOpen();
    if (m_readOnly)
        fail(Code::WriteFailed, readOnlyReason());
    ensureNotReplaced();
}

void CardFile::fail(CardFileError::Code code, const QString& reason) const
{
    throw cardfilemessages::error(code, m_fileName, reason);
}

void CardFile::failSystem(CardFileError::Code code, int error) const
{
    throw cardfilemessages::systemError(code, m_fileName, error);
}
