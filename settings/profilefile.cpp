#include "settings/profilefile.h"

#include "store/cp1251.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// The profile functions' blanks: every character up to the space.
QString trimmed(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= 32)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 32)
        --end;
    return text.sliced(begin, end - begin).toString();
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
std::optional<QString> sectionName(const QString& line)
{
    const QString text = trimmed(line);
    if (!text.startsWith(QLatin1Char('[')))
        return std::nullopt;
    qsizetype close = text.indexOf(QLatin1Char(']'));
    if (close < 0)
        close = text.size();
    return trimmed(QStringView(text).sliced(1, close - 1));
}

// The key name of a "key=value" line; a line without "=" is a key without value.
QString keyName(const QString& line)
{
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    return trimmed(equals < 0 ? QStringView(line) : QStringView(line).first(equals));
}

} // namespace

ProfileFile ProfileFile::fromBytes(const QByteArray& bytes)
{
    ProfileFile file;
    file.m_loaded = bytes;
    if (bytes.isEmpty())
        return file;
    QString text = cp1251::decode(bytes);
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    file.m_lines = text.split(QLatin1Char('\n'));
    for (QString& line : file.m_lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    return file;
}

QByteArray ProfileFile::toBytes() const
{
    QByteArray bytes;
    for (const QString& line : m_lines) {
        bytes += cp1251::encode(line);
        bytes += "\r\n";
    }
    return bytes;
}

ProfileFile ProfileFile::load(const QString& fileName)
{
    QFile file(fileName);
    if (!QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly))
        return {};
    ProfileFile profile = fromBytes(file.readAll());
    profile.m_existed = true;
    return profile;
}

bool ProfileFile::save(const QString& fileName) const
{
    const QByteArray bytes = toBytes();
    if (m_existed && bytes == m_loaded)
        return true;
    const QFileInfo info(fileName);
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

std::optional<ProfileFile::Section> ProfileFile::findSection(const QString& section) const
{
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const std::optional<QString> name = sectionName(m_lines[i]);
        if (!name || name->compare(section, Qt::CaseInsensitive) != 0)
            continue;
        Section found{i, i};
        for (qsizetype j = i + 1; j < m_lines.size() && !sectionName(m_lines[j]); ++j) {
            if (!trimmed(m_lines[j]).isEmpty())
                found.lastKey = j;
        }
        return found;
    }
    return std::nullopt;
}

qsizetype ProfileFile::findKey(const Section& section, const QString& key) const
{
    for (qsizetype i = section.header + 1; i <= section.lastKey; ++i) {
        if (trimmed(m_lines[i]).isEmpty())
            continue;
        if (keyName(m_lines[i]).compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

std::optional<QString> ProfileFile::value(const QString& section, const QString& key) const
{
    const std::optional<Section> found = findSection(section);
    if (!found)
        return std::nullopt;
    const qsizetype line = findKey(*found, key);
    if (line < 0)
        return std::nullopt;
    const QString& text = m_lines[line];
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    QString result = equals < 0 ? QString() : trimmed(QStringView(text).sliced(equals + 1));
    if (quotedByPair(result))
        result = result.sliced(1, result.size() - 2);
    return result.left(MaxValueLength);
}

void ProfileFile::setValue(const QString& section, const QString& key, const QString& value)
{
    QString written = value;
    written.replace(QLatin1String("\r\n"), QLatin1String(" "));
    written.replace(QLatin1Char('\r'), QLatin1Char(' '));
    written.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (quotedByPair(written))
        written = QLatin1Char('"') + written + QLatin1Char('"');

    std::optional<Section> found = findSection(section);
    if (!found) {
        if (!m_lines.isEmpty() && !trimmed(m_lines.back()).isEmpty())
            m_lines.append(QString());
        m_lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
        found = Section{m_lines.size() - 1, m_lines.size() - 1};
    }
    const qsizetype line = findKey(*found, key);
    if (line >= 0) {
        // The key keeps its spelling in the file.
        m_lines[line] = keyName(m_lines[line]) + QLatin1Char('=') + written;
        return;
    }
    m_lines.insert(found->lastKey + 1, key + QLatin1Char('=') + written);
}
