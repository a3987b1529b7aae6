#include "interchange/vcardfile.h"

#include "interchange/vcardwriter.h"
#include "store/cardfile.h"
#include "store/fileio.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using fileio::AtomicFile;

namespace {

QString shownName(const QString& fileName)
{
    return QDir::toNativeSeparators(fileName);
}

QString failedToWrite(const QString& fileName, const QString& reason)
{
    return QStringLiteral("Не удалось записать файл \"%1\": %2.").arg(shownName(fileName), reason);
}

QString failedToRead(const QString& fileName, const QString& reason)
{
    return QStringLiteral("Не удалось прочитать файл \"%1\": %2.").arg(shownName(fileName), reason);
}

// Why a name that is not a regular file cannot be a vCard file.
QString notRegular(mode_t mode)
{
    return QStringLiteral("это не обычный файл (%1)").arg(fileio::kindName(mode));
}

// Why the export must not write `fileName`, or nothing. Only what exists is looked at; a name
// that leads nowhere yet is for the write to try.
QString refusedTarget(const QString& fileName, const QString& cardFileName)
{
    struct stat target;
    if (::stat(QFile::encodeName(fileName).constData(), &target) != 0)
        return {};
    if (!S_ISREG(target.st_mode))
        return failedToWrite(fileName, notRegular(target.st_mode));
    struct stat card;
    if (!cardFileName.isEmpty() &&
        ::stat(QFile::encodeName(cardFileName).constData(), &card) == 0 &&
        card.st_dev == target.st_dev && card.st_ino == target.st_ino)
        return failedToWrite(fileName,
                             QStringLiteral("это файл с визитками \"%1\", он не будет заменён")
                                 .arg(shownName(cardFileName)));
    return {};
}

class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// A read of the vCard file that failed part-way.
struct Unreadable
{
    int error;
};

} // namespace

namespace {

// The export both calls share: `eachCard` hands every card to `write`, which says whether it
// went into the file.
QString writeVCardFile(
    const QString& fileName, const QString& cardFileName,
    const std::function<void(const std::function<bool(const CardRecord&)>& write)>& eachCard)
{
    if (const QString refused = refusedTarget(fileName, cardFileName); !refused.isEmpty())
        return refused;
    AtomicFile out(fileName, AtomicFile::Links::Follow);
    if (!out.open())
        return failedToWrite(fileName, out.errorString());
    bool written = true;
    eachCard([&](const CardRecord& card) {
        written = out.write(writeVCard(card));
        return written;
    });
    if (!written || !out.commit())
        return failedToWrite(fileName, out.errorString());
    return {};
}

} // namespace

QString exportVCardFile(const QString& fileName, const QList<CardRecord>& cards,
                        const QString& cardFileName)
{
    return writeVCardFile(fileName, cardFileName, [&](const auto& write) {
        for (const CardRecord& card : cards) {
            if (!write(card))
                return;
        }
    });
}

QString exportCardFileToVCard(const QString& fileName, CardFile& file)
{
    try {
        return writeVCardFile(fileName, file.fileName(), [&](const auto& write) {
            file.forEachRecord([&](qint64, const CardRecord& record) { return write(record); });
        });
    } catch (const CardFileError& error) {
        return error.message(); // the unfinished file is discarded
    }
}

VCardFileImport importVCardFile(CardFile& file, const QString& vcardFileName)
{
    VCardFileImport result;
    const auto unreadable = [&](const QString& reason) {
        result.status = VCardFileImport::Status::Unreadable;
        result.message = failedToRead(vcardFileName, reason);
        return result;
    };
    // Non-blocking, so a FIFO cannot hang the open; only a regular file is read from, or
    // standard input ("-") where a batch pipes its cards in.
    const bool standardInput = vcardFileName == QLatin1String("-");
    const Descriptor in(standardInput ? ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)
                                      : ::open(QFile::encodeName(vcardFileName).constData(),
                                               O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (in.get() < 0)
        return unreadable(fileio::reason(errno));
    struct stat info;
    if (::fstat(in.get(), &info) != 0)
        return unreadable(fileio::reason(errno));
    if (!S_ISREG(info.st_mode) && !standardInput)
        return unreadable(notRegular(info.st_mode));
    ::fcntl(in.get(), F_SETFL, ::fcntl(in.get(), F_GETFL) & ~O_NONBLOCK);

    VCardReader reader([fd = in.get()](char* data, qint64 size) {
        return qint64(::read(fd, data, size_t(size)));
    });
    try {
        result.report = importContacts(file, [&reader]() {
            std::optional<VCardContact> contact = reader.next();
            if (reader.error() != 0)
                throw Unreadable{reader.error()};
            return contact;
        });
    } catch (const Unreadable& failure) {
        return unreadable(fileio::reason(failure.error) +
                          QStringLiteral("; ничего не добавлено, файл с визитками не изменён"));
    } catch (const CardFileError& error) {
        result.status = VCardFileImport::Status::Failed;
        result.message = error.message() + QStringLiteral("\nНичего не добавлено, файл с "
                                                          "визитками не изменён.");
        return result;
    }
    if (!reader.isVCard()) {
        result.status = VCardFileImport::Status::NotVCard;
        result.message = QStringLiteral("Файл \"%1\" не содержит визиток в формате vCard.\n"
                                        "Ничего не добавлено.")
                             .arg(shownName(vcardFileName));
        return result;
    }
    result.report.notes = reader.notes();
    result.message = importReportText(result.report);
    return result;
}
