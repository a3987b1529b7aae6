// `kardolia --recognize IMAGE...`: one vCard a picture on standard output, no card file touched,
// the exit codes, and the batch with `--import-vcard -`.

#include "app/commandline.h"
#include "tests/cardimages.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

using namespace cardimages;

namespace {

// Run gathers what one in-process command produced: its exit code and everything written to
// standard output and standard error, held as text.
struct Run
{
    int code;
    QString out;
    QString err;
};

// Runs the command inside the test process. The program name is prepended so that parseCommandLine
// sees a full argument list. Both streams are flushed before returning, because QTextStream
// buffers and the strings could otherwise miss the last text.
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

} // namespace

class TestRecognizeCommand : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void wrongCommandLines_data();
    void wrongCommandLines();
    void vcardPerImage();
    void batchIntoCardFile();

private:
    QTemporaryDir m_dir;
    QString m_card; // a rendered card, Russian, centred
};

// Renders the first sample card once into the temporary folder; every test reuses m_card, and a
// failed save stops the whole class before any test runs.
void TestRecognizeCommand::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_card = m_dir.filePath(QStringLiteral("card.png"));
    QVERIFY(renderCard(sampleCards()[0], styleFor(0)).save(m_card));
}

// Each row pairs a bad argument list with a fragment of its Russian message; the test checks that
// the fragment is contained in standard error, not that it matches exactly.
void TestRecognizeCommand::wrongCommandLines_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    QTest::newRow("no picture") << QStringList{"--recognize"}
                                << QStringLiteral("после «--recognize» не указано изображение");
    QTest::newRow("with an export")
        << QStringList{"--recognize", "a.png", "--export-vcard", "b.vcf"}
        << QStringLiteral("нельзя совместить с экспортом или импортом");
    QTest::newRow("an empty name")
        << QStringList{"--recognize", "a.png", ""} << QStringLiteral("пустое имя изображения");
}

// A wrong command line must give ExitWrongCommandLine, say why on standard error, and print
// nothing on standard output.
void TestRecognizeCommand::wrongCommandLines()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    const Run result = run(arguments);
    QCOMPARE(result.code, int(ExitWrongCommandLine));
    QVERIFY2(result.err.contains(error), qPrintable(result.err));
    QVERIFY(result.out.isEmpty());
}

void TestRecognizeCommand::vcardPerImage()
{
    // A card file in the working folder, as the window would use it: it must stay as it is.
    const QString cardFile = m_dir.filePath(QStringLiteral("kardoli.kcf"));
    {
        QFile file(cardFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(736, 'x'));
    }
    // The working folder is switched so that the command runs beside kardoli.kcf, and it is
    // restored straight after the run, before any QCOMPARE could return early and leave it
    // changed.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(m_dir.path());
    const QString text = m_dir.filePath(QStringLiteral("notes.jpg"));
    {
        QFile file(text);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture\n");
    }
    const QString missing = m_dir.filePath(QStringLiteral("missing.png"));
    // With four arguments (the card, a text file, a missing file, the card again), two vCards and
    // two error lines are expected. The exit code is ExitFileFailure even though two pictures
    // succeeded.
    const Run result = run({QStringLiteral("--recognize"), m_card, text, missing, m_card});
    QDir::setCurrent(previous);

    QCOMPARE(result.code, int(ExitFileFailure));
    // Both readable pictures gave their card, in order, the same mapping as an export.
    QCOMPARE(result.out.count(QStringLiteral("BEGIN:VCARD\r\n")), 2);
    QVERIFY(result.out.startsWith(QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\n")));
    QVERIFY2(result.out.contains(QStringLiteral("\r\nN:Иванов;Иван;Петрович;;\r\n")),
             qPrintable(result.out));
    QVERIFY(result.out.contains(QStringLiteral("\r\nEMAIL;TYPE=INTERNET:ivanov@romashka.ru\r\n")));
    QVERIFY(result.out.contains(QStringLiteral("\r\nTEL;TYPE=VOICE:моб. +7 (916) 765-43-21\r\n")));
    // Each unreadable one named on standard error, in Russian.
    const QStringList errors = result.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(errors.size(), 2);
    QVERIFY2(errors[0].contains(QStringLiteral("Это не изображение")) && errors[0].contains(text),
             qPrintable(errors[0]));
    QVERIFY2(errors[1].contains(missing), qPrintable(errors[1]));

    QFile file(cardFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray(736, 'x'));
    // Besides the unchanged bytes, no further card file may appear in the folder.
    QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("*.kcf")}), QStringList{"kardoli.kcf"});

    // Every picture read: 0.
    QCOMPARE(run({QStringLiteral("--recognize"), m_card}).code, int(ExitSuccess));
}

void TestRecognizeCommand::batchIntoCardFile()
{
    // The real program twice, joined by a pipe, as a user's script runs it.
    const QString cardFile = m_dir.filePath(QStringLiteral("batch.kcf"));
    QProcess shell;
    // Merging the channels puts the error text of both programs into one output, which the failure
    // messages below print.
    shell.setProcessChannelMode(QProcess::MergedChannels);
    // Under sh -c, $0, $1 and $2 take the three arguments that follow the script; the quotes keep
    // paths with spaces whole.
    shell.start(QStringLiteral("sh"),
                {QStringLiteral("-c"),
                 QStringLiteral("\"$0\" --recognize \"$1\" | \"$0\" --import-vcard - \"$2\""),
                 QStringLiteral(KARDOLIA_BINARY), m_card, cardFile});
    QVERIFY(shell.waitForFinished(120000));
    const QString output = QString::fromUtf8(shell.readAll());
    // A pipeline's exit status is that of its last command, so this checks the import.
    QVERIFY2(shell.exitCode() == 0, qPrintable(output));
    QVERIFY2(output.contains(QStringLiteral("Создан файл визиток")), qPrintable(output));
    QFile file(cardFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The card file is checked by its exact size and by the surname's bytes rather than by being
    // parsed.
    QCOMPARE(bytes.size(), 736);
    QVERIFY(bytes.contains("\xc8\xe2\xe0\xed\xee\xe2")); // "Иванов" in Windows-1251
}

QTEST_MAIN(TestRecognizeCommand)
#include "test_recognizecommand.moc"
