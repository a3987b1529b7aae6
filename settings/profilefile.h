#pragma once

// An initialization file read and written the way the Windows profile functions do it: section
// and key names compare without regard to case, values are trimmed and lose one pair of
// enclosing quotes on reading and are cut to 2047 characters, a key is replaced where it stands
// and a new key goes to the end of its section; every other line stays as it was. Text in
// Windows-1251, lines ending in CR LF.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

class ProfileFile
{
public:
    static constexpr int MaxValueLength = 2047;

    static ProfileFile fromBytes(const QByteArray& bytes);
    QByteArray toBytes() const;

    // Reads the file; a missing or unreadable file reads as an empty one.
    static ProfileFile load(const QString& fileName);
    // Writes the file whole through a temporary file and a rename, creating its folder; nothing
    // is written when the text is what was loaded. False when the file cannot be written.
    bool save(const QString& fileName) const;

    // The value as the profile functions return it; nothing when the section or key is missing.
    std::optional<QString> value(const QString& section, const QString& key) const;
    QString value(const QString& section, const QString& key, const QString& fallback) const
    {
        return value(section, key).value_or(fallback);
    }
    // A value that begins and ends with the same quote is wrapped in one more pair of double
    // quotes, so that it reads back as it was. Line breaks in a value become blanks.
    void setValue(const QString& section, const QString& key, const QString& value);

    const QStringList& lines() const { return m_lines; }

private:
    // Where sections and keys stand, so that a save of many keys does not parse every line for
    // each of them (the window saves on every mouse movement). Names are case-folded; the first
    // section of a name and the first key of a name in it count, as for the profile functions.
    void buildIndex();
    qsizetype sectionHeader(const QString& section) const;
    qsizetype keyLine(const QString& section, const QString& key) const;
    // The last line of the section at `header` that is not blank, the header at least.
    qsizetype lastKeyLine(qsizetype header) const;

    QStringList m_lines;
    QHash<QString, qsizetype> m_sections;
    QHash<QString, qsizetype> m_keys; // folded section + '\n' + folded key
    QByteArray m_loaded;
    bool m_existed = false;
};
