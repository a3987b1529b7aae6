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
    file.buildIndex();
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

void ProfileFile::buildIndex()
{
    m_sections.clear();
    m_keys.clear();
    QString current; // folded name of the section the lines belong to
    bool inFirst = false;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (const std::optional<QString> name = sectionName(m_lines[i])) {
            current = name->toCaseFolded();
            inFirst = !m_sections.contains(current);
            if (inFirst)
                m_sections.insert(current, i);
            continue;
        }
        if (!inFirst || trimmed(m_lines[i]).isEmpty())
            continue;
        const QString key = current + QLatin1Char('\n') + keyName(m_lines[i]).toCaseFolded();
        if (!m_keys.contains(key))
            m_keys.insert(key, i);
    }
}

qsizetype ProfileFile::sectionHeader(const QString& section) const
{
    return m_sections.value(section.toCaseFolded(), -1);
}

qsizetype ProfileFile::keyLine(const QString& section, const QString& key) const
{
    return m_keys.value(section.toCaseFolded() + QLatin1Char('\n') + key.toCaseFolded(), -1);
}

qsizetype ProfileFile::lastKeyLine(qsizetype header) const
{
    qsizetype last = header;
    for (qsizetype j = header + 1; j < m_lines.size() && !sectionName(m_lines[j]); ++j) {
        if (!trimmed(m_lines[j]).isEmpty())
            last = j;
    }
    return last;
}

std::optional<QString> ProfileFile::value(const QString& section, const QString& key) const
{
    const qsizetype line = keyLine(section, key);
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

    const qsizetype line = keyLine(section, key);
    if (line >= 0) {
        // The key keeps its spelling in the file.
        m_lines[line] = keyName(m_lines[line]) + QLatin1Char('=') + written;
        return;
    }
    qsizetype header = sectionHeader(section);
    if (header < 0) {
        if (!m_lines.isEmpty() && !trimmed(m_lines.back()).isEmpty())
            m_lines.append(QString());
        m_lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
        header = m_lines.size() - 1;
    }
    const qsizetype at = lastKeyLine(header) + 1;
    m_lines.insert(at, key + QLatin1Char('=') + written);
    // Lines below moved down; a new key at the end of the file moves nothing.
    if (at == m_lines.size() - 1) {
        if (m_sections.value(section.toCaseFolded(), -1) != header)
            m_sections.insert(section.toCaseFolded(), header);
        m_keys.insert(section.toCaseFolded() + QLatin1Char('\n') + key.toCaseFolded(), at);
    } else {
        buildIndex();
    }
}
