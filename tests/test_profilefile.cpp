// The settings file read and written the way the Windows profile functions do it.

#include "settings/profilefile.h"
#include "store/cp1251.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QByteArray crlf(const QString& text)
{
    QByteArray bytes = cp1251::encode(text);
    bytes.replace("\n", "\r\n");
    return bytes;
}

} // namespace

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
        auto row = [&](const char* name, const QString& section, const QString& key,
                       const QVariant& expected) {
            QTest::newRow(name) << file << section << key << expected;
        };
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
        const ProfileFile profile = ProfileFile::fromBytes(crlf(file));
        const std::optional<QString> value = profile.value(section, key);
        QCOMPARE(value.has_value(), expected.isValid());
        if (value)
            QCOMPARE(*value, expected.toString());
    }

    void longValuesAreCutAt2047Characters()
    {
        ProfileFile profile;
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
        profile.setValue(QStringLiteral("OPTION"), QStringLiteral("N8_Checked"),
                         QStringLiteral("False"));
        profile.setValue(QStringLiteral("option"), QStringLiteral("New1"), QStringLiteral("1"));
        profile.setValue(QStringLiteral("option"), QStringLiteral("New2"), QStringLiteral("2"));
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
        QCOMPARE(profile.toBytes(), crlf(QStringLiteral("[option]\n") + line + "\n"));
        const ProfileFile reread = ProfileFile::fromBytes(profile.toBytes());
        QCOMPARE(*reread.value(QStringLiteral("option"), QStringLiteral("K")),
                 QString(value)
                     .replace(QLatin1String("\r\n"), QLatin1String(" "))
                     .replace(QLatin1Char('\n'), QLatin1Char(' ')));
    }

    void savingReplacesTheFileAndAnUnchangedSaveWritesNothing()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("config/kardoli.ini"));
        ProfileFile profile = ProfileFile::load(name);
        QVERIFY(profile.lines().isEmpty());
        profile.setValue(QStringLiteral("option"), QStringLiteral("A"), QStringLiteral("1"));
        QVERIFY(profile.save(name));
        QFile file(name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("[option]\r\nA=1\r\n"));
        file.close();

        // Same values: the file is not touched (its time stays, even made older).
        const QDateTime old = QDateTime::currentDateTime().addDays(-1);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
        file.close();
        ProfileFile again = ProfileFile::load(name);
        again.setValue(QStringLiteral("OPTION"), QStringLiteral("a"), QStringLiteral("1"));
        QVERIFY(again.save(name));
        QCOMPARE(QFileInfo(name).lastModified(), old);
    }

    void aFileThatCannotBeReplacedFailsAndStaysAsItWas()
    {
        QTemporaryDir dir;
        // A folder where the file should be: the rename cannot replace it.
        const QString name = dir.filePath(QStringLiteral("kardoli.ini"));
        QVERIFY(QDir().mkpath(name));
        ProfileFile profile = ProfileFile::load(name);
        profile.setValue(QStringLiteral("option"), QStringLiteral("A"), QStringLiteral("1"));
        QVERIFY(!profile.save(name));
        QVERIFY(QFileInfo(name).isDir());
        QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList{QStringLiteral("kardoli.ini")});
    }
};

QTEST_GUILESS_MAIN(TestProfileFile)
#include "test_profilefile.moc"
