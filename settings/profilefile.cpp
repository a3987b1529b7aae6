#include "settings/profilefile.h"

#include "store/cp1251.h"
#include "store/fileio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray LineEnd = QByteArrayLiteral("\r\n");

// The line without its end: the "\n" and one "\r" before it.
QByteArrayView content(QByteArrayView line)
{
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

// The profile functions' blanks: every character up to the space, the same bytes in
// Windows-1251.
QByteArrayView trimmed(QByteArrayView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && quint8(text[begin]) <= 32)
        ++begin;
    while (end > begin && quint8(text[end - 1]) <= 32)
        --end;
    return text.sliced(begin, end - begin);
}

bool isBlank(QByteArrayView line)
{
    return trimmed(content(line)).isEmpty();
}

bool isQuote(QChar ch)
{
    return ch == QLatin1Char('"') || ch == QLatin1Char('\'');
}

bool quotedByPair(const QString& value)
{
    return value.size() >= 2 && isQuote(value.front()) && value.back() == value.front();
}

// The section name of a "[name]" line, or nothing for any other line.
std::optional<QString> sectionName(QByteArrayView line)
{
    QByteArrayView text = trimmed(content(line));
    if (!text.startsWith('['))
        return std::nullopt;
    qsizetype close = text.indexOf(']');
    if (close < 0)
        close = text.size();
    return cp1251::decode(trimmed(text.sliced(1, close - 1)));
}

// The key name of a "key=value" line as its bytes; a line without "=" is a key without value.
QByteArrayView keyBytes(QByteArrayView line)
{
    const QByteArrayView text = content(line);
    const qsizetype equals = text.indexOf('=');
    return trimmed(equals < 0 ? text : text.first(equals));
}

QString folded(const QString& section, const QString& key)
{
    return section.toCaseFolded() + QLatin1Char('\n') + key.toCaseFolded();
}

} // namespace

ProfileFile ProfileFile::fromBytes(const QByteArray& bytes)
{
    ProfileFile file;
    file.m_loaded = bytes;
    qsizetype begin = 0;
    while (begin < bytes.size()) {
        const qsizetype newline = bytes.indexOf('\n', begin);
        const qsizetype end = newline < 0 ? bytes.size() : newline + 1;
        file.addLine(bytes.sliced(begin, end - begin));
        begin = end;
    }
    return file;
}

void ProfileFile::addLine(QByteArray line)
{
    if (const std::optional<QString> name = sectionName(line)) {
        const QString section = name->toCaseFolded();
        const bool first = !m_sections.contains(section);
        if (first)
            m_sections.insert(section, m_blocks.size());
        m_blocks.append(Block{std::move(line), {}, {}, section, first});
        return;
    }
    if (m_blocks.isEmpty())
        m_blocks.append(Block{});
    Block& block = m_blocks.back();
    if (isBlank(line)) {
        block.blanks.append(std::move(line));
        return;
    }
    // Blank lines between two others belong to the body; each line moves once at most.
    block.body.append(block.blanks);
    block.blanks.clear();
    block.body.append(std::move(line));
    index(m_blocks.size() - 1, block.body.size() - 1);
}

void ProfileFile::index(qsizetype block, qsizetype line)
{
    const Block& lines = m_blocks[block];
    if (!lines.indexed)
        return;
    const QString key = lines.section + QLatin1Char('\n') +
                        cp1251::decode(keyBytes(lines.body[line])).toCaseFolded();
    if (!m_keys.contains(key))
        m_keys.insert(key, Place{block, line});
}

QByteArray ProfileFile::toBytes() const
{
    qsizetype size = 0;
    for (const Block& block : m_blocks) {
        size += block.header.size();
        for (const QByteArray& line : block.body)
            size += line.size();
        for (const QByteArray& line : block.blanks)
            size += line.size();
    }
    QByteArray bytes;
    bytes.reserve(size);
    for (const Block& block : m_blocks) {
        bytes += block.header;
        for (const QByteArray& line : block.body)
            bytes += line;
        for (const QByteArray& line : block.blanks)
            bytes += line;
    }
    return bytes;
}

QStringList ProfileFile::lines() const
{
    QStringList text;
    auto add = [&](const QByteArray& line) { text << cp1251::decode(content(line)); };
    for (const Block& block : m_blocks) {
        if (!block.header.isEmpty())
            add(block.header);
        for (const QByteArray& line : block.body)
            add(line);
        for (const QByteArray& line : block.blanks)
            add(line);
    }
    return text;
}

ProfileFile ProfileFile::load(const QString& fileName)
{
    // Non-blocking, so that a FIFO at the name cannot hold the window; only a regular file is
    // read.
    const int fd = ::open(QFile::encodeName(fileName).constData(),
                          O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return {};
    ProfileFile profile;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return profile;
    }
    QByteArray bytes;
    bool complete = info.st_size <= MaxFileSize;
    if (complete) {
        bytes.resize(qsizetype(info.st_size));
        qsizetype got = 0;
        // A file that grows meanwhile is read to the size it had, and one byte more shows it.
        char extra = 0;
        while (complete) {
            const ssize_t n = got < bytes.size()
                                  ? ::read(fd, bytes.data() + got, std::size_t(bytes.size() - got))
                                  : ::read(fd, &extra, 1);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                complete = false;
                break;
            }
            if (n == 0)
                break;
            if (got == bytes.size())
                complete = false; // grew past what was measured
            got += n;
        }
        bytes.truncate(got);
    }
    ::close(fd);
    if (!complete) {
        // Read in part, it would be written back cut short: it is left alone.
        profile.m_tooLarge = true;
        profile.m_existed = true;
        return profile;
    }
    profile = fromBytes(bytes);
    profile.m_existed = true;
    return profile;
}

bool ProfileFile::save(const QString& fileName, int* error, bool* inPlace) const
{
    if (inPlace)
        *inPlace = false;
    auto failed = [&](int code) {
        if (error)
            *error = code;
        return false;
    };
    if (m_tooLarge)
        return failed(EFBIG);
    const QByteArray bytes = toBytes();
    if (m_existed && bytes == m_loaded)
        return true;
    const QFileInfo info(fileName);
    errno = 0;
    if (!QDir().mkpath(info.absolutePath()))
        return failed(errno ? errno : EACCES);
    fileio::AtomicFile file(fileName, fileio::AtomicFile::Links::Follow);
    if (const Result<> opened = file.open(); !opened) {
        const int error = opened.failure().systemError;
        // A folder that takes no new file may still hold a file that can be written.
        if (refusesNewFiles(error)) {
            if (const std::optional<int> written = writeInPlace(fileName, bytes)) {
                if (inPlace)
                    *inPlace = true;
                return *written == 0 || failed(*written);
            }
        }
        return failed(error);
    }
    Result<> saved = file.write(bytes);
    if (saved)
        saved = file.commit();
    return saved || failed(saved.failure().systemError);
}

bool ProfileFile::refusesNewFiles(int error)
{
    return error == EACCES || error == EROFS || error == EPERM;
}

std::optional<int> ProfileFile::writeInPlace(const QString& fileName, const QByteArray& bytes)
{
    // Follows a link like the rewrite; only an existing regular file is written.
    const int fd = ::open(QFile::encodeName(fileName).constData(),
                          O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    // The new text over the old, then the rest cut off: a failure between the two leaves the
    // old tail after a whole new text, not a file cut short. Every step's error is reported.
    int code = fileio::writeAt(fd, bytes, 0);
    if (code == 0 && ::ftruncate(fd, off_t(bytes.size())) != 0)
        code = errno;
    if (code == 0)
        code = fileio::flush(fd);
    const int closed = fileio::closeFile(fd);
    return code != 0 ? code : closed;
}

std::optional<QString> ProfileFile::value(const QString& section, const QString& key) const
{
    const auto place = m_keys.constFind(folded(section, key));
    if (place == m_keys.cend())
        return std::nullopt;
    const QByteArrayView text = content(m_blocks[place->block].body[place->line]);
    const qsizetype equals = text.indexOf('=');
    QString result = equals < 0 ? QString() : cp1251::decode(trimmed(text.sliced(equals + 1)));
    if (quotedByPair(result))
        result = result.sliced(1, result.size() - 2);
    return result.left(MaxValueLength);
}

void ProfileFile::endLastLine()
{
    if (m_blocks.isEmpty())
        return;
    Block& block = m_blocks.back();
    QByteArray& last = !block.blanks.isEmpty() ? block.blanks.back()
                       : !block.body.isEmpty() ? block.body.back()
                                               : block.header;
    if (last.endsWith('\n'))
        return;
    last += last.endsWith('\r') ? QByteArrayLiteral("\n") : LineEnd;
}

void ProfileFile::setValue(const QString& section, const QString& key, const QString& value)
{
    QString written = value;
    written.replace(QLatin1String("\r\n"), QLatin1String(" "));
    written.replace(QLatin1Char('\r'), QLatin1Char(' '));
    written.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (quotedByPair(written))
        written = QLatin1Char('"') + written + QLatin1Char('"');
    const QByteArray valueBytes = cp1251::encode(written);

    const QString name = folded(section, key);
    if (const auto place = m_keys.constFind(name); place != m_keys.cend()) {
        // The key keeps its spelling in the file, the line its end.
        QByteArray& line = m_blocks[place->block].body[place->line];
        const qsizetype end = content(line).size();
        line = keyBytes(line).toByteArray() + '=' + valueBytes + line.sliced(end);
        return;
    }
    qsizetype block = m_sections.value(section.toCaseFolded(), -1);
    if (block < 0) {
        if (!m_blocks.isEmpty()) {
            endLastLine();
            const Block& last = m_blocks.back();
            if (last.blanks.isEmpty())
                m_blocks.back().blanks.append(LineEnd);
        }
        block = m_blocks.size();
        m_sections.insert(section.toCaseFolded(), block);
        m_blocks.append(Block{
            '[' + cp1251::encode(section) + ']' + LineEnd, {}, {}, section.toCaseFolded(), true});
    }
    Block& lines = m_blocks[block];
    if (block == m_blocks.size() - 1 && lines.blanks.isEmpty())
        endLastLine();
    lines.body.append(cp1251::encode(key) + '=' + valueBytes + LineEnd);
    m_keys.insert(name, Place{block, lines.body.size() - 1});
}
