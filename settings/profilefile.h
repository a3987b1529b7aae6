#pragma once

// An initialization file read and written the way the Windows profile functions do it: section
// and key names compare without regard to case, values are trimmed and lose one pair of
// enclosing quotes on reading and are cut to 2047 characters, a key is replaced where it stands
// and a new key goes to the end of its section; every other line stays as it was. Text in
// Windows-1251, lines ending in CR LF.

#include <QByteArray>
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
    struct Section
    {
        qsizetype header = -1;  // line of "[name]"
        qsizetype lastKey = -1; // last line that is not blank, the header at least
    };
    std::optional<Section> findSection(const QString& section) const;
    qsizetype findKey(const Section& section, const QString& key) const;

    QStringList m_lines;
    QByteArray m_loaded;
    bool m_existed = false;
};
