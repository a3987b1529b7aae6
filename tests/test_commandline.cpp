// The command line: each option, each exit code, missing and unreadable files.

#include "app/commandline.h"
#include "interchange/vcardwriter.h"
#include "store/cardrecord.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

namespace {

CardRecord card(const QString& surname, const QString& givenNames, qint32 recordNo)
{
    CardRecord record;
    record.setText(CardField::Surname, surname);
    record.setText(CardField::GivenNames, givenNames);
    record.setRecordNo(recordNo);
    return record;
}

struct Run
{
    int code;
    QString out;
    QString err;
};

Run run(const QStringList& arguments)
{
    Run result{};
    QTextStream out(&result.out);
    QTextStream err(&result.err);
    result.code = runCommand(parseCommandLine(QStringList{"kardolia"} + arguments), out, err);
    out.flush();
    err.flush();
    return result;
}

void writeAll(const QString& name, const QByteArray& bytes)
{
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray readAll(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_previous = QDir::currentPath();
        QDir::setCurrent(m_dir->path());
        m_cards = {card("Иванов", "Иван", 0), card("Петров", "Пётр", 1)};
        writeAll("kardoli.kcf",
                 m_cards[0].bytes().toByteArray() + m_cards[1].bytes().toByteArray());
    }

    void cleanup() { QDir::setCurrent(m_previous); }

    void theWindowOpensTheNamedCardFile_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("cardFile");
        QTest::newRow("none") << QStringList{} << "kardoli.kcf";
        QTest::newRow("relative") << QStringList{"sub/work.kcf"} << "/sub/work.kcf";
        QTest::newRow("absolute") << QStringList{"/srv/cards.kcf"} << "=/srv/cards.kcf";
    }

    void aVCardFileIsOfferedForImportIntoTheDefaultCardFile()
    {
        const CommandLine command = parseCommandLine({"kardolia", "Contacts.VCF"});
        QCOMPARE(command.action, CommandLine::Action::Window);
        QCOMPARE(command.cardFile, QStringLiteral("kardoli.kcf"));
        QCOMPARE(command.vcardFile, QDir::current().absoluteFilePath("Contacts.VCF"));
    }

    void theWindowOpensTheNamedCardFile()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, cardFile);
        const CommandLine command = parseCommandLine(QStringList{"kardolia"} + arguments);
        QCOMPARE(command.action, CommandLine::Action::Window);
        if (cardFile.startsWith('='))
            QCOMPARE(command.cardFile, cardFile.mid(1));
        else if (cardFile.startsWith('/'))
            QCOMPARE(command.cardFile, QDir::current().absolutePath() + cardFile);
        else
            QCOMPARE(command.cardFile, cardFile);
    }

    void helpAndVersion_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("printed");
        QTest::newRow("--help") << "--help"
                                << "--export-vcard OUT.vcf";
        QTest::newRow("-h") << "-h"
                            << "Использование: kardolia";
        QTest::newRow("--version") << "--version"
                                   << "kardolia 1.30\n";
        QTest::newRow("-v") << "-v"
                            << "kardolia 1.30\n";
    }

    void helpAndVersion()
    {
        QFETCH(QString, option);
        QFETCH(QString, printed);
        const Run result = run({option});
        QCOMPARE(result.code, 0);
        QVERIFY2(result.out.contains(printed), qPrintable(result.out));
        QCOMPARE(result.err, QString());
    }

    void aWrongCommandLineExitsWith2_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");
        QTest::newRow("unknown option")
            << QStringList{"--frobnicate"} << "kardolia: неизвестный параметр «--frobnicate».";
        QTest::newRow("no file after the option")
            << QStringList{"--export-vcard"} << "kardolia: после «--export-vcard» не указан файл.";
        QTest::newRow("two card files")
            << QStringList{"a.kcf", "b.kcf"} << "kardolia: можно указать только один файл визиток.";
        QTest::newRow("export and import")
            << QStringList{"--export-vcard", "a.vcf", "--import-vcard", "b.vcf"}
            << "kardolia: за один запуск можно выполнить только один экспорт или импорт.";
        QTest::newRow("empty vCard name")
            << QStringList{"--import-vcard", ""} << "kardolia: пустое имя файла vCard.";
    }

    void aWrongCommandLineExitsWith2()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        const Run result = run(arguments);
        QCOMPARE(result.code, 2);
        QCOMPARE(result.out, QString());
        QCOMPARE(result.err, error + "\nСправка: kardolia --help\n");
    }

    void exportWritesEveryCardInFileOrder()
    {
        const Run result = run({"--export-vcard", "out.vcf"});
        QCOMPARE(result.code, 0);
        QCOMPARE(result.err, QString());
        QCOMPARE(result.out, QStringLiteral("Записано визиток: 2.\n"));
        QCOMPARE(readAll("out.vcf"), writeVCards(m_cards));
    }

    void exportOfANamedCardFile()
    {
        QDir().mkdir("sub");
        writeAll("sub/other.kcf", m_cards[1].bytes().toByteArray());
        const Run result = run({"--export-vcard", "one.vcf", "sub/other.kcf"});
        QCOMPARE(result.code, 0);
        QCOMPARE(readAll("one.vcf"), writeVCards({m_cards[1]}));
    }

    void importAddsAndPrintsTheSummary()
    {
        writeAll("in.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Сидоров;Сидор;;;\r\nEND:VCARD\r\n"
                           "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Иванов;Иван;;;\r\nEND:VCARD\r\n");
        const Run result = run({"--import-vcard", "in.vcf"});
        QCOMPARE(result.code, 0);
        QCOMPARE(result.err, QString());
        QCOMPARE(result.out, QStringLiteral("Добавлено визиток: 1.\nПропущено: 1.\n"
                                            "  Иванов Иван: такая визитка уже есть\n"));
        const QByteArray after = readAll("kardoli.kcf");
        QCOMPARE(after.size(), 3 * 736);
        QCOMPARE(
            CardRecord::fromBytes(QByteArrayView(after).sliced(2 * 736)).text(CardField::Surname),
            QStringLiteral("Сидоров"));
    }

    void fileFailuresExitWith1_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");
        QTest::newRow("export: no card file")
            << QStringList{"--export-vcard", "out.vcf", "missing.kcf"}
            << "kardolia: файл визиток \"@DIR@/missing.kcf\" не найден.\n";
        QTest::newRow("export: folder not there")
            << QStringList{"--export-vcard", "nowhere/out.vcf"}
            << "kardolia: Не удалось записать файл \"nowhere/out.vcf\": ";
        QTest::newRow("import: no vCard file")
            << QStringList{"--import-vcard", "missing.vcf"}
            << "kardolia: Не удалось прочитать файл \"missing.vcf\": ";
        QTest::newRow("import: a folder, not a file")
            << QStringList{"--import-vcard", "."} << "kardolia: Не удалось прочитать файл \".\": ";
        QTest::newRow("import: not vCard")
            << QStringList{"--import-vcard", "kardoli.kcf"}
            << "kardolia: Файл \"kardoli.kcf\" не содержит визиток в формате vCard.\n"
               "Ничего не добавлено.\n";
    }

    void fileFailuresExitWith1()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        const QByteArray before = readAll("kardoli.kcf");
        const Run result = run(arguments);
        QCOMPARE(result.code, 1);
        QCOMPARE(result.out, QString());
        // "@DIR@" stands for the test's own folder.
        error.replace("@DIR@", QDir::currentPath());
        QVERIFY2(result.err.startsWith(error), qPrintable(result.err));
        QCOMPARE(readAll("kardoli.kcf"), before);
        QVERIFY(!QFile::exists("out.vcf"));
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_previous;
    QList<CardRecord> m_cards;
};

QTEST_APPLESS_MAIN(TestCommandLine)
#include "test_commandline.moc"
