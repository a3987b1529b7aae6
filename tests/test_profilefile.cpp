// The settings file read and written the way the Windows profile functions do it.

#include "settings/profilefile.h"
#include "store/cp1251.h"
#include "store/fileio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Turns test text into file bytes: Windows-1251 encoding, then each LF into CR LF, the line end
// the profile writes. Tests write "\n" and compare with what toBytes produces.
QByteArray crlf(const QString& text)
{
    QByteArray bytes = cp1251::encode(text);
    bytes.replace("\n", "\r\n");
    return bytes;
}

// Empty on any open failure, so a missing file compares equal to an empty QByteArray, which the
// checks after failed saves rely on.
QByteArray readFile(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only if the file opened, was truncated and every byte was written.
bool writeFile(const QString& name, const QByteArray& bytes)
{
    QFile file(name);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// Processor time of this thread, in seconds.
double threadSeconds()
{
    // Thread CPU time leaves out time spent waiting or running other processes, so the timing
    // comparison depends less on machine load.
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

} // namespace

// Lets fileio::Operation be a column type in QTest data rows and a QFETCH target.
Q_DECLARE_METATYPE(fileio::Operation)

class TestProfileFile : public QObject
{
    Q_OBJECT

private slots:
    void readsAsWindowsDoes_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("expected"); // invalid: missing

        // One file covers every reading rule: a key before any section, a bracketed section name
        // with blanks inside and around, blanks around key and value, quote pairs, an empty value,
        // a line without '=', a Cyrillic value, '=' inside a value, a second key of the same name
        // in another case, and a later section of the same name.
        const QString file = QStringLiteral("top=before any section\n"
                                            "[Other]\n"
                                            "Name=other section\n"
                                            "  [ Option ]  \n"
                                            "Plain=value\n"
                                            "  Padded  =   spaced value \t \n"
                                            "DoubleQuoted=\"quoted\"\n"
                                            "SingleQuoted='quoted'\n"
                                            "Mixed=\"quoted'\n"
                                            "Twice=\"\"kept\"\"\n"
                                            "Lone=\"\n"
                                            "Empty=\n"
                                            "NoEquals\n"
                                            "Cyrillic=Последняя\n"
                                            "Equals=a=b\n"
                                            "plain=second of the same name\n"
                                            "\n"
                                            "[option]\n"
                                            "Late=in a later section of the same name\n");
        // Every row reads the same file and differs only in section, key and expected value.
        auto row = [&](const char* name, const QString& section, const QString& key,
                       const QVariant& expected) {
            QTest::newRow(name) << file << section << key << expected;
        };
        // Of note below: a key present twice yields the first occurrence. Only one pair of
        // matching quotes at both ends is removed, so ""kept"" keeps its inner pair, and a lone or
        // mismatched quote stays. A line without '=' reads as the key with an empty but present
        // value.
        row("plain", "option", "Plain", QStringLiteral("value"));
        row("section and key in any case", "OPTION", "pLaIn", QStringLiteral("value"));
        row("blanks trimmed", "option", "Padded", QStringLiteral("spaced value"));
        row("double quotes dropped", "option", "DoubleQuoted", QStringLiteral("quoted"));
        row("single quotes dropped", "option", "SingleQuoted", QStringLiteral("quoted"));
        row("unmatched quotes kept", "option", "Mixed", QStringLiteral("\"quoted'"));
        row("one pair only", "option", "Twice", QStringLiteral("\"kept\""));
        row("a lone quote", "option", "Lone", QStringLiteral("\""));
        row("empty value", "option", "Empty", QString(""));
        row("line without equals", "option", "NoEquals", QString(""));
        row("Windows-1251", "option", "Cyrillic", QStringLiteral("Последняя"));
        row("equals in the value", "option", "Equals", QStringLiteral("a=b"));
        row("other section", "Other", "Name", QStringLiteral("other section"));
        // Missing cases expect an invalid QVariant. A later [option] is not consulted, a key of
        // [Other] is not found in [option], and a key before the first section belongs to none.
        row("missing key", "option", "Absent", QVariant());
        row("missing section", "nothing", "Plain", QVariant());
        row("key of another section", "option", "Name", QVariant());
        row("not before the sections", "option", "top", QVariant());
        row("first section of a name", "option", "Late", QVariant());
    }

    void readsAsWindowsDoes()
    {
        QFETCH(QString, file);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QVariant, expected);
        // crlf gives the bytes CR LF line ends and Windows-1251 text, as a file on disk would
        // have.
        const ProfileFile profile = ProfileFile::fromBytes(crlf(file));
        const std::optional<QString> value = profile.value(section, key);
        // Presence is checked apart from the text, so an empty but present value and a missing one
        // never pass for each other.
        QCOMPARE(value.has_value(), expected.isValid());
        if (value)
            QCOMPARE(*value, expected.toString());
    }

    void longValuesAreCutAt2047Characters()
    {
        ProfileFile profile;
        // setValue stores all 3000 characters, as the toBytes check shows, while value returns
        // 2047, so the cut happens on reading.
        const QString text(3000, QLatin1Char('x'));
        profile.setValue(QStringLiteral("option"), QStringLiteral("Long"), text);
        QVERIFY(profile.toBytes().contains(cp1251::encode(text)));
        QCOMPARE(profile.value(QStringLiteral("option"), QStringLiteral("Long"))->size(), 2047);
    }

    void writesKeysInPlaceAndNewOnesAtTheSectionEnd()
    {
        ProfileFile profile = ProfileFile::fromBytes(crlf(QStringLiteral("; kept as it is\n"
                                                                         "[Other]\n"
                                                                         "A=1\n"
                                                                         "\n"
                                                                         "[option]\n"
                                                                         "  n8_checked = True\n"
                                                                         "Kept=x\n"
                                                                         "\n"
                                                                         "[Last]\n"
                                                                         "B=2\n")));
        // Section and key match in any case. The existing line keeps its stored spelling
        // n8_checked and is rewritten without the blanks around it and around '='.
        profile.setValue(QStringLiteral("OPTION"), QStringLiteral("N8_Checked"),
                         QStringLiteral("False"));
        // New keys go after the last key of [option], in the order set, before the blank line that
        // separates it from the next section.
        profile.setValue(QStringLiteral("option"), QStringLiteral("New1"), QStringLiteral("1"));
        profile.setValue(QStringLiteral("option"), QStringLiteral("New2"), QStringLiteral("2"));
        // A section not in the file is appended at the end after one blank line; the comment and
        // the other sections come back unchanged.
        profile.setValue(QStringLiteral("Fresh"), QStringLiteral("C"), QStringLiteral("3"));
        QCOMPARE(profile.toBytes(), crlf(QStringLiteral("; kept as it is\n"
                                                        "[Other]\n"
                                                        "A=1\n"
                                                        "\n"
                                                        "[option]\n"
                                                        "n8_checked=False\n"
                                                        "Kept=x\n"
                                                        "New1=1\n"
                                                        "New2=2\n"
                                                        "\n"
                                                        "[Last]\n"
                                                        "B=2\n"
                                                        "\n"
                                                        "[Fresh]\n"
                                                        "C=3\n")));
    }

    void writtenValuesReadBackAsTheyWere_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("line");
        // Rows pair a value with the line written for it. A value with the same quote at both ends
        // gets an outer pair of double quotes, so reading strips only that pair. A value quoted at
        // one end only is written as it is, since reading keeps unmatched quotes. Each line break,
        // CR LF or LF, becomes one blank.
        QTest::newRow("plain") << "Times New Roman Cyr"
                               << "K=Times New Roman Cyr";
        QTest::newRow("double quoted") << "\"a\""
                                       << "K=\"\"a\"\"";
        QTest::newRow("single quoted") << "'a'"
                                       << "K=\"'a'\"";
        QTest::newRow("quote at one end") << "\"a"
                                          << "K=\"a";
        QTest::newRow("line breaks become blanks") << "a\r\nb\nc"
                                                   << "K=a b c";
        QTest::newRow("Cyrillic") << "Случайная"
                                  << "K=Случайная";
    }

    void writtenValuesReadBackAsTheyWere()
    {
        QFETCH(QString, value);
        QFETCH(QString, line);
        ProfileFile profile;
        profile.setValue(QStringLiteral("option"), QStringLiteral("K"), value);
        // A fresh profile writes just the section header and the one key line.
        QCOMPARE(profile.toBytes(), crlf(QStringLiteral("[option]\n") + line + "\n"));
        const ProfileFile reread = ProfileFile::fromBytes(profile.toBytes());
        // The read-back value is the original with each CR LF and LF turned into a blank, the only
        // change writing makes.
        QCOMPARE(*reread.value(QStringLiteral("option"), QStringLiteral("K")),
                 QString(value)
                     .replace(QLatin1String("\r\n"), QLatin1String(" "))
                     .replace(QLatin1Char('\n'), QLatin1Char(' ')));
    }

    void savingReplacesTheFileAndAnUnchangedSaveWritesNothing()
    {
        QTemporaryDir dir;
        // The config folder does not exist yet in the fresh temporary directory, and the save must
        // still succeed.
        const QString name = dir.filePath(QStringLiteral("config/kardoli.ini"));
        ProfileFile profile = ProfileFile::load(name);
        // Loading a file that does not exist gives an empty profile rather than failing.
        QVERIFY(profile.lines().isEmpty());
        profile.setValue(QStringLiteral("option"), QStringLiteral("A"), QStringLiteral("1"));
        QVERIFY(profile.save(name));
        QFile file(name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("[option]\r\nA=1\r\n"));
        file.close();

        // Same values: the file is not touched (its time stays, even made older).
        const QDateTime old = QDateTime::currentDateTime().addDays(-1);
        // Opened for writing so that the modification time can be set. A time a day back makes any
        // rewrite show as a newer time.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
        file.close();
        ProfileFile again = ProfileFile::load(name);
        // Same value under the same section and key in another case: the profile is unchanged, so
        // save returns true and leaves the file and its older time as they are.
        again.setValue(QStringLiteral("OPTION"), QStringLiteral("a"), QStringLiteral("1"));
        QVERIFY(again.save(name));
        QCOMPARE(QFileInfo(name).lastModified(), old);
    }

    void linesTheSaveDoesNotSetKeepTheirBytes()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("kardoli.ini"));
        // A comment in UTF-8 ("И" is D0 98) and bytes Windows-1251 has no character for, lines
        // ending in LF alone and in CR LF, blanks kept, and a last line without an end.
        const QByteArray comment = "; \xd0\x98\xd0\xbc\xd1\x8f \x98 alone\r\n";
        // The bytes are written raw, without crlf, so the file holds what crlf could not: mixed
        // line ends, trailing blanks and a tab, bytes outside Windows-1251, and no end after the
        // last line.
        QVERIFY(writeFile(name, comment + "[option]\n"
                                          "Kept=\x98value \t\r\n"
                                          "  n8_checked = True\r\n"
                                          "\r\n"
                                          "[Other]\r\n"
                                          "B=\xd0\xb9"));
        ProfileFile profile = ProfileFile::load(name);
        // A byte Windows-1251 has no character for reads as U+FFFD, and the trailing blank and tab
        // are trimmed from the value.
        QCOMPARE(profile.value(QStringLiteral("option"), QStringLiteral("Kept")),
                 QString(QChar(0xfffd)) + QStringLiteral("value"));
        profile.setValue(QStringLiteral("option"), QStringLiteral("N8_Checked"),
                         QStringLiteral("False"));
        profile.setValue(QStringLiteral("option"), QStringLiteral("New"), QStringLiteral("1"));
        profile.setValue(QStringLiteral("Other"), QStringLiteral("C"), QStringLiteral("2"));
        QVERIFY(profile.save(name));
        // Untouched lines come back byte for byte, even the LF-only one and the undecodable bytes.
        // The set line and the new lines end in CR LF, and the unterminated last line of [Other]
        // gets CR LF once a key follows it.
        QCOMPARE(readFile(name), comment + "[option]\n"
                                           "Kept=\x98value \t\r\n"
                                           "n8_checked=False\r\n"
                                           "New=1\r\n"
                                           "\r\n"
                                           "[Other]\r\n"
                                           "B=\xd0\xb9\r\n"
                                           "C=2\r\n");
    }

    void settingKeysTakesTimeInProportionToTheFile()
    {
        // A section of n keys before another section, so that new keys go in the middle of
        // the file; a save sets n/8 new keys and n/8 that are there. Linear work grows 4 times
        // from n to 4n, work that scans the section for each key 16 times.
        auto secondsFor = [](int keys) {
            QByteArray bytes = "; settings\r\n[option]\r\n";
            for (int i = 0; i < keys; ++i)
                bytes += "Key" + QByteArray::number(i) + "=value " + QByteArray::number(i) + "\r\n";
            bytes += "\r\n[Last]\r\nB=2\r\n";
            // The best of five rounds is kept, so one slow round caused by other activity does not
            // decide the result.
            double best = 1e9;
            for (int round = 0; round < 5; ++round) {
                const double start = threadSeconds();
                ProfileFile profile = ProfileFile::fromBytes(bytes);
                // Each pass sets one new key and one existing key. The existing key is found
                // through another case of section and key, and i * 8 spreads these keys over the
                // section.
                for (int i = 0; i < keys / 8; ++i) {
                    profile.setValue(QStringLiteral("option"), QStringLiteral("New%1").arg(i),
                                     QStringLiteral("1"));
                    profile.setValue(QStringLiteral("OPTION"), QStringLiteral("key%1").arg(i * 8),
                                     QStringLiteral("2"));
                }
                const QByteArray written = profile.toBytes();
                best = std::min(best, threadSeconds() - start);
                // If the output did not grow, the keys were not added. A fast no-op must not pass
                // as linear, so qFatal stops the whole run.
                if (written.size() <= bytes.size())
                    qFatal("the keys were not set");
            }
            return best;
        };
        const double small = secondsFor(4000);
        const double large = secondsFor(16000);
        // Linear work takes about 4 times as long for 4 times the keys, and a scan per key about
        // 16 times; the limit of 8 sits between the two to allow for noise.
        QVERIFY2(
            large <= 8 * small,
            qPrintable(
                QStringLiteral("%1 s for 4,000 keys, %2 s for 16,000 keys").arg(small).arg(large)));
    }

    void aFailedSaveLeavesTheOldFileOrTheNew_data()
    {
        // Each row fails one kind of system call with an errno a real failure of that call could
        // give.
        QTest::addColumn<fileio::Operation>("operation");
        QTest::addColumn<int>("error");
        QTest::newRow("write") << fileio::Operation::Write << ENOSPC;
        QTest::newRow("flush") << fileio::Operation::Flush << EIO;
        QTest::newRow("close") << fileio::Operation::Close << EDQUOT;
        QTest::newRow("rename") << fileio::Operation::Rename << EACCES;
    }

    void aFailedSaveLeavesTheOldFileOrTheNew()
    {
        QFETCH(fileio::Operation, operation);
        QFETCH(int, error);
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("kardoli.ini"));
        const QByteArray old = "[option]\r\nA=1\r\n";
        const QByteArray changed = "[option]\r\nA=2\r\n";
        // The nth call of the operation is failed, for n = 1, 2, ... until n exceeds the calls a
        // save makes. Each run starts again from the old file, so every failure point is tried on
        // the same state.
        for (int n = 1;; ++n) {
            QVERIFY(writeFile(name, old));
            ProfileFile profile = ProfileFile::load(name);
            profile.setValue(QStringLiteral("option"), QStringLiteral("A"), QStringLiteral("2"));
            fileio::clearFaults();
            fileio::failNth(operation, n, error);
            int reported = 0;
            const bool saved = profile.save(name, &reported);
            // A call count of at least n means the planted failure was reached; otherwise the save
            // ran clean and the loop ends.
            const bool planted = fileio::callCount(operation) >= n;
            fileio::clearFaults();
            if (!planted) {
                QVERIFY(saved);
                QCOMPARE(readFile(name), changed);
                // n > 1 confirms that at least one failure was planted, so the row tested
                // something.
                QVERIFY(n > 1);
                break;
            }
            QVERIFY2(!saved, "a failed system call was reported as success");
            // The planted errno must be what save reports through its out parameter.
            QCOMPARE(reported, error);
            const QByteArray now = readFile(name);
            // A failure may leave the old text or the new, but never a mix or a cut-off file.
            QVERIFY(now == old || now == changed);
            // No temporary file is left beside it.
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                     QStringList{QStringLiteral("kardoli.ini")});
        }
    }

    // A folder that takes no new file (read-only, but the file in it writable): the temporary
    // file cannot be made, and the text goes over the file where it is.
    void aFolderThatTakesNoNewFileHasTheFileWrittenInPlace_data()
    {
        QTest::addColumn<int>("refusal");
        QTest::addColumn<QByteArray>("old");
        QTest::addColumn<QByteArray>("changed");
        // The first row's old text is longer than the new, so comparing the whole file checks that
        // writing in place cuts off the old tail.
        QTest::newRow("no permission, a shorter text")
            << EACCES << QByteArray("; kept\r\n[option]\r\nA=1000000\r\nB=1\r\n")
            << QByteArray("; kept\r\n[option]\r\nA=2\r\nB=1\r\n");
        QTest::newRow("read-only file system, a longer text")
            << EROFS << QByteArray("[option]\r\nA=1\r\n") << QByteArray("[option]\r\nA=2\r\n");
        QTest::newRow("not permitted")
            << EPERM << QByteArray("[option]\r\nA=1\r\n") << QByteArray("[option]\r\nA=2\r\n");
    }

    void aFolderThatTakesNoNewFileHasTheFileWrittenInPlace()
    {
        QFETCH(int, refusal);
        QFETCH(QByteArray, old);
        QFETCH(QByteArray, changed);
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("kardoli.ini"));
        QVERIFY(writeFile(name, old));
        const QString link = dir.filePath(QStringLiteral("link.ini"));
        // Saving through a symbolic link checks that the in-place write reaches the link's target.
        QVERIFY(QFile::link(name, link));
        struct stat before;
        // The inode before the save; the same inode afterwards shows the file was written over,
        // not replaced.
        QCOMPARE(::stat(QFile::encodeName(name).constData(), &before), 0);

        ProfileFile profile = ProfileFile::load(link);
        profile.setValue(QStringLiteral("option"), QStringLiteral("A"), QStringLiteral("2"));
        fileio::clearFaults();
        // Only the first Create fails, with the row's refusal. Save must then fall back to writing
        // in place and say so through inPlace.
        fileio::failNth(fileio::Operation::Create, 1, refusal);
        int error = 0;
        bool inPlace = false;
        const bool saved = profile.save(link, &error, &inPlace);
        fileio::clearFaults();
        QVERIFY(saved);
        QVERIFY(inPlace);
        QCOMPARE(readFile(name), changed);
        // The same file, reached through the link, and nothing beside it.
        struct stat after;
        QCOMPARE(::stat(QFile::encodeName(name).constData(), &after), 0);
        QCOMPARE(after.st_ino, before.st_ino);
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList({QStringLiteral("kardoli.ini"), QStringLiteral("link.ini")}));
    }

    void aSaveThatCannotGoInPlaceOrFailsThereIsReported_data()
    {
        QTest::addColumn<int>("createError");
        QTest::addColumn<bool>("fileThere");
        QTest::addColumn<int>("inPlaceStep"); // -1: none fails; else a fileio::Operation
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("inPlace");
        const int none = -1;
        // Rows in which save must fail. In the first, Create is refused and there is no file to
        // fall back on. In the second, Create fails for lack of space, which is no refusal and
        // gets no fall-back. In the rest, Create is refused and one step of the in-place write
        // then fails with its own errno.
        QTest::newRow("no file to write in place") << EACCES << false << none << EACCES << false;
        QTest::newRow("a full disk is no refusal of new files")
            << ENOSPC << true << none << ENOSPC << false;
        QTest::newRow("in place, the write fails")
            << EACCES << true << int(fileio::Operation::Write) << ENOSPC << true;
        QTest::newRow("in place, the flush fails")
            << EROFS << true << int(fileio::Operation::Flush) << EIO << true;
        QTest::newRow("in place, the close fails")
            << EACCES << true << int(fileio::Operation::Close) << EDQUOT << true;
    }

    void aSaveThatCannotGoInPlaceOrFailsThereIsReported()
    {
        QFETCH(int, createError);
        QFETCH(bool, fileThere);
        QFETCH(int, inPlaceStep);
        QFETCH(int, error);
        QFETCH(bool, inPlace);
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("kardoli.ini"));
        const QByteArray old = "[option]\r\nA=1\r\n";
        if (fileThere)
            QVERIFY(writeFile(name, old));
        ProfileFile profile = ProfileFile::load(name);
        profile.setValue(QStringLiteral("option"), QStringLiteral("A"), QStringLiteral("2"));
        fileio::clearFaults();
        fileio::failNth(fileio::Operation::Create, 1, createError);
        // Operation(inPlaceStep) turns the stored int back into the enum; -1 plants nothing beyond
        // the Create failure.
        if (inPlaceStep >= 0)
            fileio::failNth(fileio::Operation(inPlaceStep), 1, error);
        int reported = 0;
        bool wentInPlace = false;
        const bool saved = profile.save(name, &reported, &wentInPlace);
        fileio::clearFaults();
        QVERIFY(!saved);
        // The errno reported is that of the last failure: the Create one when there is no
        // fall-back, otherwise that of the in-place step.
        QCOMPARE(reported, error);
        QCOMPARE(wentInPlace, inPlace);
        // After an in-place failure the file may hold part of the new text, so its bytes are
        // checked only when no in-place write began.
        if (!inPlace)
            QCOMPARE(readFile(name), fileThere ? old : QByteArray());
        // The save neither creates nor removes the file: it exists afterwards just when it did
        // before.
        QCOMPARE(QFileInfo::exists(name), fileThere);
    }

    void aLinkAtTheNameIsFollowed()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("kardoli.ini"));
        const QString target = dir.filePath(QStringLiteral("shared.ini"));
        QVERIFY(writeFile(target, "[option]\r\nA=1\r\n"));
        // The settings name is a link to another file, and save must write through it.
        QVERIFY(QFile::link(target, name));
        ProfileFile profile = ProfileFile::load(name);
        profile.setValue(QStringLiteral("option"), QStringLiteral("A"), QStringLiteral("2"));
        QVERIFY(profile.save(name));
        // The name stays a link and the target gets the new text, so the save did not put a
        // regular file in the link's place.
        QVERIFY(QFileInfo(name).isSymLink());
        QCOMPARE(readFile(target), QByteArray("[option]\r\nA=2\r\n"));
    }

    void whatIsNotASettingsFileIsNeitherReadNorReplaced()
    {
        QTemporaryDir dir;
        // A FIFO with no writer: reading it would wait for ever.
        const QString fifo = dir.filePath(QStringLiteral("fifo.ini"));
        // Loading must return at once with an empty profile; if it read the FIFO, the test would
        // hang.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QVERIFY(ProfileFile::load(fifo).lines().isEmpty());

        // A file larger than any settings file is not read, and not written over.
        const QString large = dir.filePath(QStringLiteral("large.ini"));
        {
            QFile file(large);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.write("[option]\r\nA=1\r\n") > 0);
            // resize extends the file past ProfileFile::MaxFileSize with zero bytes, keeping the
            // valid text at its start.
            QVERIFY(file.resize(ProfileFile::MaxFileSize + 1));
        }
        ProfileFile profile = ProfileFile::load(large);
        // The file is too large to be read, so even the key at its start is missing.
        QVERIFY(!profile.value(QStringLiteral("option"), QStringLiteral("A")));
        profile.setValue(QStringLiteral("option"), QStringLiteral("A"), QStringLiteral("2"));
        int error = 0;
        // save refuses with EFBIG, and the size check below shows the file was not written over.
        QVERIFY(!profile.save(large, &error));
        QCOMPARE(error, EFBIG);
        QCOMPARE(QFileInfo(large).size(), ProfileFile::MaxFileSize + 1);
    }

    void aFileThatCannotBeReplacedFailsAndStaysAsItWas()
    {
        QTemporaryDir dir;
        // A folder where the file should be: the rename cannot replace it.
        const QString name = dir.filePath(QStringLiteral("kardoli.ini"));
        // mkpath makes a directory at the settings file's name.
        QVERIFY(QDir().mkpath(name));
        ProfileFile profile = ProfileFile::load(name);
        profile.setValue(QStringLiteral("option"), QStringLiteral("A"), QStringLiteral("1"));
        // Load finds nothing to read at a directory, and the save fails.
        QVERIFY(!profile.save(name));
        QVERIFY(QFileInfo(name).isDir());
        // The directory remains, and nothing else is left beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList{QStringLiteral("kardoli.ini")});
    }
};

QTEST_GUILESS_MAIN(TestProfileFile)
#include "test_profilefile.moc"
