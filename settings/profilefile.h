#pragma once

// An initialization file read and written the way the Windows profile functions do it: section
// and key names compare without regard to case, values are trimmed and lose one pair of
// enclosing quotes on reading and are cut to 2047 characters, a key is replaced where it stands
// and a new key goes to the end of its section. Text in Windows-1251, new lines ending in CR LF.
//
// Lines are kept as the file's bytes, ends included: only what is read as a name or a value is
// decoded, so every line a save does not set comes back byte for byte, whatever it holds.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class ProfileFile
{
public:
    static constexpr int MaxValueLength = 2047;
    // A bigger file is not read, and a save never writes over it.
    static constexpr qint64 MaxFileSize = qint64(64) << 20;

    static ProfileFile fromBytes(const QByteArray& bytes);
    QByteArray toBytes() const;

    // Reads the file; a missing or unreadable file reads as an empty one. Only a regular file is
    // read, and a FIFO at the name does not block.
    static ProfileFile load(const QString& fileName);
    // Writes the file whole through fileio::AtomicFile (a link at the name is followed), creating
    // its folder; nothing is written when the text is what was loaded. False when the file cannot
    // be written, with the system error in `error` when given.
    //
    // Where no temporary file can be made beside it (a folder that refuses new files) but the
    // file itself can be written, the text is written over it in place: not atomic, so `inPlace`
    // (when given) tells that a failure may have left the file part old, part new.
    bool save(const QString& fileName, int* error = nullptr, bool* inPlace = nullptr) const;

    // The value as the profile functions return it; nothing when the section or key is missing.
    std::optional<QString> value(const QString& section, const QString& key) const;
    QString value(const QString& section, const QString& key, const QString& fallback) const
    {
        return value(section, key).value_or(fallback);
    }
    // A value that begins and ends with the same quote is wrapped in one more pair of double
    // quotes, so that it reads back as it was. Line breaks in a value become blanks.
    void setValue(const QString& section, const QString& key, const QString& value);

    // The lines as text, without their ends.
    QStringList lines() const;

private:
    // What creating a file answers in a folder that takes no new files.
    static bool refusesNewFiles(int error);
    // Writes `bytes` over the existing regular file: 0 or the system error of the first step
    // that failed; nothing when the file cannot be opened for writing (it is untouched then).
    static std::optional<int> writeInPlace(const QString& fileName, const QByteArray& bytes);

    // The lines of one section: its header, the lines up to its last one that is not blank,
    // and the blank lines after that. A new key goes to the end of `body`, so setting a key
    // moves no other line and changes no index (the window saves on every mouse movement).
    struct Block
    {
        QByteArray header; // empty for the lines before the first section
        QList<QByteArray> body;
        QList<QByteArray> blanks;
        QString section;      // the name, case-folded
        bool indexed = false; // the first section of its name: its keys count
    };
    struct Place
    {
        qsizetype block;
        qsizetype line;
    };

    void addLine(QByteArray line);
    void index(qsizetype block, qsizetype line);
    // Gives the file's last line an end, before a line is added after it.
    void endLastLine();

    QList<Block> m_blocks;
    // Names are case-folded; the first section of a name and the first key of a name in it
    // count, as for the profile functions.
    QHash<QString, qsizetype> m_sections;
    QHash<QString, Place> m_keys; // folded section + '\n' + folded key
    QByteArray m_loaded;
    bool m_existed = false;
    bool m_tooLarge = false;
};
