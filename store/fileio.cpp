#include "store/fileio.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fileio {
namespace {

struct Fault
{
    int countdown = 0; // 0: none planted
    int error = 0;
};

constexpr std::size_t OperationCount = 5;
std::array<Fault, OperationCount> faults{};
std::array<int, OperationCount> calls{};

// The planted error when this call of `operation` is to fail, otherwise 0.
int plantedFault(Operation operation)
{
    const auto i = static_cast<std::size_t>(operation);
    ++calls[i];
    Fault& fault = faults[i];
    if (fault.countdown == 0 || --fault.countdown > 0)
        return 0;
    return fault.error;
}

// A file at least this big takes long enough to free (some ms) to be worth a worker thread.
constexpr qint64 SlowToFree = qint64(4) << 20;

} // namespace

void failNth(Operation operation, int n, int error)
{
    faults[static_cast<std::size_t>(operation)] = Fault{n, error};
}

void clearFaults()
{
    faults = {};
    calls = {};
}

int callCount(Operation operation)
{
    return calls[static_cast<std::size_t>(operation)];
}

namespace {

// Every positioned write of the store: all bytes, on after short writes and interruptions. Under
// the seam each pwrite(2) may fail as planted.
int writeWhole(int fd, QByteArrayView bytes, qint64 offset, bool underSeam)
{
    const char* data = bytes.data();
    qint64 left = bytes.size();
    while (left > 0) {
        if (underSeam) {
            if (const int planted = plantedFault(Operation::Write))
                return planted;
        }
        const ssize_t n = ::pwrite(fd, data, static_cast<size_t>(left), offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO;
        data += n;
        left -= n;
        offset += n;
    }
    return 0;
}

} // namespace

int writeAt(int fd, QByteArrayView bytes, qint64 offset)
{
    return writeWhole(fd, bytes, offset, true);
}

int writeAtBypassingFaults(int fd, QByteArrayView bytes, qint64 offset)
{
    return writeWhole(fd, bytes, offset, false);
}

qint64 readAt(int fd, char* data, qint64 size, qint64 offset)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, data + done, size_t(size - done), offset + done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

int flush(int fd)
{
    if (const int planted = plantedFault(Operation::Flush))
        return planted;
    if (::fdatasync(fd) != 0 && errno != EINVAL && errno != EROFS)
        return errno;
    return 0;
}

int flushRange(int fd, qint64 offset, qint64 size)
{
    if (const int planted = plantedFault(Operation::Flush))
        return planted;
    // Started first, the next part is written while this one is waited for. A failure is
    // reported by the wait, and only once per descriptor: it must not be passed over.
    ::sync_file_range(fd, offset + size, size, SYNC_FILE_RANGE_WRITE);
    if (::sync_file_range(fd, offset, size,
                          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                              SYNC_FILE_RANGE_WAIT_AFTER) != 0)
        return errno == EINVAL || errno == ESPIPE || errno == ENOSYS ? ENOTSUP : errno;
    return 0;
}

int renameFile(const QString& from, const QString& to)
{
    if (const int planted = plantedFault(Operation::Rename))
        return planted;
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return errno;
    return 0;
}

int swapOrRename(const QString& from, const QString& to, bool& swapped)
{
    swapped = false;
    if (const int planted = plantedFault(Operation::Rename))
        return planted;
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    struct stat info;
    if (::lstat(target.constData(), &info) == 0 &&
        (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode))) {
        if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(),
                        RENAME_EXCHANGE) == 0) {
            swapped = true;
            return 0;
        }
        // Not every file system swaps (EINVAL); anything else shows up in the rename below.
    }
    if (::rename(source.constData(), target.constData()) != 0)
        return errno;
    return 0;
}

int closeFile(int fd)
{
    const int planted = plantedFault(Operation::Close);
    // The descriptor is given up either way.
    if (::close(fd) != 0 && errno != EINTR && !planted)
        return errno;
    return planted;
}

void closeInBackground(int fd)
{
    if (fd < 0)
        return;
    try {
        std::thread([fd] { ::close(fd); }).detach();
    } catch (const std::system_error&) {
        ::close(fd); // no thread to be had: wait for it here
    }
}

QString reason(int error)
{
    switch (error) {
    case 0:
        return QString();
    case ENOSPC:
        return QStringLiteral("Нет места на диске");
    case EDQUOT:
        return QStringLiteral("Превышена дисковая квота");
    case EACCES:
    case EPERM:
        return QStringLiteral("Нет прав доступа");
    case EROFS:
        return QStringLiteral("Файловая система доступна только для чтения");
    case EIO:
        return QStringLiteral("Ошибка ввода-вывода");
    case ENOENT:
        return QStringLiteral("Файл или папка не существует");
    case ENOTDIR:
        return QStringLiteral("Часть пути не является папкой");
    case EISDIR:
        return QStringLiteral("Это папка");
    case EFBIG:
        return QStringLiteral("Файл слишком велик");
    case ELOOP:
        return QStringLiteral("Слишком много символических ссылок");
    case ENAMETOOLONG:
        return QStringLiteral("Слишком длинное имя файла");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("Открыто слишком много файлов");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("Файл занят");
    case EXDEV:
        return QStringLiteral("Файл на другом устройстве");
    case EEXIST:
        return QStringLiteral("Файл уже существует");
    case ENOTEMPTY:
        return QStringLiteral("Папка не пуста");
    case EINVAL:
        return QStringLiteral("Недопустимое значение");
    case ENXIO:
    case ENODEV:
        return QStringLiteral("Нет такого устройства");
    case ENOMEM:
        return QStringLiteral("Недостаточно памяти");
    case EAGAIN:
        return QStringLiteral("Ресурс временно недоступен");
    case EINTR:
        return QStringLiteral("Операция прервана");
    case EOVERFLOW:
        return QStringLiteral("Значение слишком велико");
    case ESTALE:
        return QStringLiteral("Файл на сетевом диске больше недоступен");
    case ETIMEDOUT:
        return QStringLiteral("Время ожидания истекло");
    case EOPNOTSUPP:
        return QStringLiteral("Операция не поддерживается");
    case ENOLCK:
        return QStringLiteral("Нет свободных блокировок");
    case EMLINK:
        return QStringLiteral("Слишком много ссылок на файл");
    case EBADF:
        return QStringLiteral("Неверный дескриптор файла");
    case ESPIPE:
        return QStringLiteral("Файл не допускает перемещения по нему");
    case ENOTCONN:
    case ECONNRESET:
    case ENETDOWN:
    case ENETUNREACH:
    case EHOSTUNREACH:
        return QStringLiteral("Нет связи с сетевым диском");
    default:
        // The system's own text is in the language of the locale, often English: the number is
        // what a user can look up.
        return QStringLiteral("Системная ошибка %1").arg(error);
    }
}

QString kindName(unsigned mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("папка");
    if (S_ISFIFO(mode))
        return QStringLiteral("канал (FIFO)");
    if (S_ISCHR(mode))
        return QStringLiteral("символьное устройство");
    if (S_ISBLK(mode))
        return QStringLiteral("блочное устройство");
    if (S_ISSOCK(mode))
        return QStringLiteral("сокет");
    return QStringLiteral("файл особого рода");
}

AtomicFile::AtomicFile(const QString& fileName, Links links) : m_target(resolved(fileName, links))
{
}

QString AtomicFile::resolved(const QString& fileName, Links links)
{
    if (links == Links::Follow) {
        const QFileInfo info(fileName);
        if (info.isSymLink() && info.exists())
            return info.canonicalFilePath();
    }
    return fileName;
}

int AtomicFile::removeLeftovers(const QString& fileName, Links links)
{
    return removeStaleLeftovers(fileName, -1, links);
}

int AtomicFile::removeStaleLeftovers(const QString& fileName, qint64 minimumAgeSeconds, Links links)
{
    const QFileInfo target(resolved(fileName, links));
    // A temporary file's name: "." + the file's name + "." + six lower-case hex digits. The
    // folder's names are read as they are, with no pattern compiled and no file looked at but
    // those that bear such a name: the card file may sit among thousands of others.
    const QByteArray prefix = '.' + QFile::encodeName(target.fileName()) + '.';
    const QString folder = target.absolutePath();
    DIR* listing = ::opendir(QFile::encodeName(folder).constData());
    if (!listing)
        return 0;
    const QDateTime now = QDateTime::currentDateTime();
    int removed = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArrayView name(entry->d_name);
        if (name.size() != prefix.size() + 6 || !name.startsWith(prefix))
            continue;
        const QByteArrayView suffix = name.sliced(prefix.size());
        if (!std::all_of(suffix.begin(), suffix.end(),
                         [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
            continue;
        // A file, or a link to one, as a writer leaves it; no folder, device or pipe.
        const QFileInfo leftover(folder + QLatin1Char('/') + QFile::decodeName(name.toByteArray()));
        if (!leftover.isFile())
            continue;
        if (minimumAgeSeconds >= 0 && leftover.lastModified().secsTo(now) < minimumAgeSeconds)
            continue;
        if (QFile::remove(leftover.filePath()))
            ++removed;
    }
    ::closedir(listing);
    return removed;
}

AtomicFile::~AtomicFile()
{
    discard();
}

Result<> AtomicFile::open(int mode)
{
    discard();
    m_error = 0;
    m_written = 0;
    m_streamedTo = 0;
    m_buffer.clear();
    const QFileInfo info(m_target);
    const QString stem = info.absolutePath() + QStringLiteral("/.") + info.fileName();
    if (const int planted = plantedFault(Operation::Create))
        return fail(planted);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate =
            stem + QStringLiteral(".%1").arg(QRandomGenerator::global()->generate() & 0xFFFFFF, 6,
                                             16, QLatin1Char('0'));
        const int fd = ::open(QFile::encodeName(candidate).constData(),
                              O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return fail(errno);
        }
        m_fd = fd;
        m_temporary = candidate;
        break;
    }
    if (m_fd < 0)
        return fail(EEXIST);
    struct stat target;
    if (mode < 0 && ::stat(QFile::encodeName(m_target).constData(), &target) == 0)
        mode = int(target.st_mode & 07777);
    if (mode >= 0 && ::fchmod(m_fd, mode_t(mode)) != 0)
        return fail(errno);
    return {};
}

Result<> AtomicFile::write(QByteArrayView bytes)
{
    if (m_fd < 0)
        return fail(m_error ? m_error : EBADF);
    // Fill the buffer to exactly BufferSize: a small file takes little memory, a large one is
    // written in equal pieces from one allocation.
    while (!bytes.isEmpty()) {
        const qsizetype taken = std::min(bytes.size(), BufferSize - m_buffer.size());
        m_buffer.append(bytes.first(taken));
        bytes = bytes.sliced(taken);
        if (m_buffer.size() == BufferSize) {
            if (Result<> written = writeBuffer(); !written)
                return written;
        }
    }
    return {};
}

Result<> AtomicFile::writeBuffer()
{
    if (m_buffer.isEmpty())
        return {};
    if (const int error = writeAt(m_fd, m_buffer, m_written))
        return fail(error);
    m_written += m_buffer.size();
    m_buffer.resize(0); // keeps the reserved capacity, unlike clear()
    if (m_streamed) {
        if (const int error = streamWritten())
            return fail(error);
    }
    return {};
}

int AtomicFile::streamWritten()
{
    // A window is waited for once the one after it is written too, so the disk writes one
    // while the next is made.
    while (m_written - m_streamedTo >= 2 * StreamWindow) {
        const int error = flushRange(m_fd, m_streamedTo, StreamWindow);
        if (error == ENOTSUP) {
            m_streamed = false; // written whole at the commit, as any other file
            return 0;
        }
        if (error != 0)
            return error;
        ::posix_fadvise(m_fd, m_streamedTo, StreamWindow, POSIX_FADV_DONTNEED);
        m_streamedTo += StreamWindow;
    }
    return 0;
}

Result<> AtomicFile::commit(bool keepOpen)
{
    return finish(keepOpen, true);
}

Result<> AtomicFile::commitUnflushed()
{
    return finish(false, false);
}

Result<> AtomicFile::finish(bool keepOpen, bool toDisk)
{
    if (m_fd < 0)
        return fail(m_error ? m_error : EBADF);
    if (Result<> written = writeBuffer(); !written)
        return written;
    if (toDisk) {
        if (const int error = flush(m_fd))
            return fail(error);
    }
    if (!keepOpen) {
        const int fd = m_fd;
        m_fd = -1;
        if (const int error = closeFile(fd))
            return fail(error);
    }
    // Holding a big file being replaced keeps the rename from freeing its blocks, which takes
    // tens of milliseconds for 70 MB; its last close does that on a worker thread instead.
    const int replaced = openReplaced();
    bool swapped = false;
    if (const int error = toDisk ? renameFile(m_temporary, m_target)
                                 : swapOrRename(m_temporary, m_target, swapped)) {
        if (replaced >= 0)
            ::close(replaced);
        return fail(error);
    }
    if (swapped) // the temporary name now holds the replaced file (or link)
        ::unlink(QFile::encodeName(m_temporary).constData());
    m_temporary.clear();
    m_replaced = replaced;
    if (!toDisk)
        return {};
    // The rename itself reaches the disk with the folder.
    const int folder = ::open(QFile::encodeName(QFileInfo(m_target).absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return {};
}

int AtomicFile::openReplaced() const
{
    const QByteArray name = QFile::encodeName(m_target);
    struct stat info;
    if (::lstat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size < SlowToFree)
        return -1;
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat opened;
    if (fd >= 0 && (::fstat(fd, &opened) != 0 || opened.st_dev != info.st_dev ||
                    opened.st_ino != info.st_ino)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void AtomicFile::discard()
{
    closeInBackground(m_replaced);
    m_replaced = -1;
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.isEmpty()) {
        ::unlink(QFile::encodeName(m_temporary).constData());
        m_temporary.clear();
    }
    m_buffer.clear();
}

int AtomicFile::takeHandle()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

Result<> AtomicFile::fail(int error)
{
    const int kept = error;
    discard();
    m_error = kept;
    return Failure{kept, reason(kept)};
}

} // namespace fileio
