/*
 * Reads an image file for recognition and returns either the image or a Russian error message
 * naming the file. The file is opened by descriptor without blocking, checked to be a regular file
 * within MaxFileBytes, then handed to a QFile that QImageReader reads. The reader learns the size
 * from the header first, so an oversized picture is scaled on reading or refused before any
 * decoding.
 */
#include "recognition/imageinput.h"

#include "store/fileio.h"

#include <QDir>
#include <QFile>
#include <QImageReader>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace imageinput {

namespace {

// A null image marks failure; the message puts the reason first and shows the path with the
// platform's separators.
LoadedImage failure(const QString& fileName, const QString& reason)
{
    return {QImage(), QStringLiteral("%1: не удалось прочитать изображение \"%2\".")
                          .arg(reason, QDir::toNativeSeparators(fileName))};
}

} // namespace

LoadedImage load(const QString& fileName)
{
    // Not blocking: a FIFO opened for reading would wait for a writer.
    const int fd = ::open(QFile::encodeName(fileName).constData(),
                          O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return failure(fileName, fileio::reason(errno));
    struct stat info
    {
    };
    // fstat checks the descriptor already opened rather than the path again, so FIFOs, devices and
    // directories are refused here.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return failure(fileName, QStringLiteral("Это не обычный файл"));
    }
    if (info.st_size > MaxFileBytes) {
        ::close(fd);
        // Shifting by 20 turns bytes into megabytes: 64 MiB prints as "64".
        return failure(fileName, QStringLiteral("Файл больше %1 МБ").arg(MaxFileBytes >> 20));
    }
    QFile file;
    // With AutoCloseHandle the QFile owns the descriptor once opened; only a failed open leaves it
    // for us to close.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return failure(fileName, file.errorString());
    }

    QImageReader reader(&file);    // the format from the content alone
    reader.setAutoTransform(true); // a phone's picture stands as it was taken
    const QSize size = reader.size();
    // The header alone gives the size; an unknown or zero-area size is refused without decoding.
    if (!reader.canRead() || !size.isValid() || size.isEmpty())
        return failure(fileName,
                       QStringLiteral("Это не изображение или его формат не поддерживается"));
    if (std::max(size.width(), size.height()) > MaxSide) {
        // Only JPEG decodes at a fraction of its size; other formats decode whole, then scale.
        const bool scalable = reader.format() == "jpeg";
        // For example, an 8000 × 6000 PNG is 48 million pixels and is refused, while a 6000 × 4500
        // PNG (27 million) is decoded whole.
        if (!scalable && qint64(size.width()) * size.height() > MaxDecodedPixels)
            return failure(fileName, QStringLiteral("Изображение слишком велико (%1 × %2 точек)")
                                         .arg(size.width())
                                         .arg(size.height()));
        // KeepAspectRatio fits the longest side to MaxSide: 6000 × 4500 becomes 4000 × 3000.
        reader.setScaledSize(size.scaled(MaxSide, MaxSide, Qt::KeepAspectRatio));
    }
    QImage image = reader.read();
    if (image.isNull())
        return failure(fileName,
                       QStringLiteral("Изображение повреждено (%1)").arg(reader.errorString()));
    // An empty error is what marks success.
    return {image, QString()};
}

} // namespace imageinput
