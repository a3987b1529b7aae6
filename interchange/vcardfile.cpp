#include "interchange/vcardfile.h"

#include "interchange/vcardwriter.h"
#include "store/cardfile.h"
#include "store/cardlisting.h"
#include "store/fileio.h"
#include "store/listedcards.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <numeric>
#include <vector>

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

// Cards are gathered into pieces of about this size before each write.
constexpr qsizetype PieceSize = qsizetype(1) << 20;

// The export all calls share: `eachCard` hands every card to `write`, which says whether it went
// into the file. A file with no card is not written when `skipEmpty`. Answers the number of
// cards written.
Result<qint64> writeVCardFile(
    const QString& fileName, const QString& cardFileName,
    const std::function<void(const std::function<bool(CardRecordView)>& write)>& eachCard,
    bool skipEmpty = false)
{
    if (const QString refused = refusedTarget(fileName, cardFileName); !refused.isEmpty())
        return Failure{0, refused};
    AtomicFile out(fileName, AtomicFile::Links::Follow);
    Result<> written = out.open();
    qint64 cards = 0;
    if (written) {
        QByteArray piece;
        piece.reserve(PieceSize + 64 * 1024);
        eachCard([&](CardRecordView card) {
            appendVCard(piece, card);
            ++cards;
            if (piece.size() >= PieceSize) {
                written = out.write(piece);
                piece.resize(0); // keeps its room for the next piece
            }
            return bool(written);
        });
        if (written && !piece.isEmpty())
            written = out.write(piece);
    }
    if (written && skipEmpty && cards == 0)
        return qint64(0); // the file stays as it was
    if (written)
        written = out.commit();
    if (!written)
        return Failure{written.failure().systemError,
                       failedToWrite(fileName, written.failure().message)};
    return cards;
}

} // namespace

Result<> exportVCardFile(const QString& fileName, const QList<CardRecord>& cards,
                         const QString& cardFileName)
{
    const Result<qint64> written = writeVCardFile(fileName, cardFileName, [&](const auto& write) {
        for (const CardRecord& card : cards) {
            if (!write(card))
                return;
        }
    });
    if (!written)
        return written.failure();
    return {};
}

Result<> exportCardFileToVCard(const QString& fileName, CardFile& file, JobProgress* progress)
{
    try {
        const qint64 total = file.recordCount();
        const Result<qint64> written =
            writeVCardFile(fileName, file.fileName(), [&](const auto& write) {
                file.forEachRecordView([&](qint64 index, CardRecordView card) {
                    reportProgress(progress, index, total);
                    return write(card);
                });
                reportProgress(progress, total, total);
            });
        if (!written)
            return written.failure();
        return {};
    } catch (const CardFileError& error) {
        return Failure{error.systemError(), error.message()}; // the unfinished file is discarded
    }
}

Result<qint64> exportListedCards(const QString& fileName, CardFile& file,
                                 const CardListing& listing, const std::vector<qsizetype>& lines,
                                 JobProgress* progress)
{
    std::vector<qsizetype> chosen = lines;
    if (chosen.empty()) {
        chosen.resize(std::size_t(listing.size()));
        std::iota(chosen.begin(), chosen.end(), qsizetype(0));
    }
    try {
        return writeVCardFile(
            fileName, file.fileName(),
            [&](const auto& write) {
                // Lines with equal keys show one card: it is written once.
                std::vector<bool> taken(std::size_t(file.recordCount()), false);
                bool writing = true;
                forEachListedCard(
                    file, listing, chosen,
                    [&](const ListedCard& card) {
                        if (!writing || card.position < 0 ||
                            std::size_t(card.position) >= taken.size() ||
                            taken[std::size_t(card.position)])
                            return;
                        taken[std::size_t(card.position)] = true;
                        writing = write(card.record);
                    },
                    progress);
            },
            true);
    } catch (const CardFileError& error) {
        return Failure{error.systemError(), error.message()}; // the unfinished file is discarded
    }
}

VCardFileImport importVCardFile(CardFile& file, const QString& vcardFileName, JobProgress* progress)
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

    qint64 bytesRead = 0;
    VCardReader reader([fd = in.get(), &bytesRead](char* data, qint64 size) {
        const qint64 n = qint64(::read(fd, data, size_t(size)));
        bytesRead += std::max<qint64>(n, 0);
        return n;
    });
    const qint64 total = info.st_size;
    // Room for the names of as many cards as the file's size suggests (an exported card takes
    // about 600 bytes), within a bound a hostile size cannot push.
    const qsizetype expectedCards = qsizetype(std::min<qint64>(total / 512, qint64(1) << 20));
    try {
        result.report = importContacts(
            file,
            [&]() -> const VCardEncodedContact* {
                // Before each card and once after the last, while the card file is as it was.
                reportProgress(progress, std::min(bytesRead, total), total);
                const VCardEncodedContact* contact = reader.nextEncoded();
                if (reader.error() != 0)
                    throw Unreadable{reader.error()};
                return contact;
            },
            expectedCards);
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
