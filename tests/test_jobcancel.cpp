// Every long job of the window, cancelled at its first report, in its middle and at its last:
// each file in the folder stays byte for byte as it was, and no error is shown.

#include "interchange/vcardwriter.h"
#include "tests/formfixture.h"
#include "ui/cardlistview.h"

#include <QAction>
#include <QDirIterator>
#include <QMap>
#include <QPrinter>
#include <QTest>

#include <functional>

namespace {

constexpr int StoredCount = 40;
constexpr int ImportedCount = 30;

QList<CardRecord> storedCards()
{
    QList<CardTexts> texts;
    for (int i = 0; i < StoredCount; ++i)
        texts.append({QStringLiteral("Иванов%1").arg(i), QStringLiteral("Иван"),
                      QStringLiteral("ООО «Ромашка»"), QString(), QString(),
                      QStringLiteral("+7 495 %1").arg(i)});
    return FormFixture::cards(texts);
}

QByteArray importedVCards()
{
    QList<CardTexts> texts;
    for (int i = 0; i < ImportedCount; ++i)
        texts.append({QStringLiteral("Петров%1").arg(i), QStringLiteral("Пётр")});
    return writeVCards(FormFixture::cards(texts));
}

// Every file under the test's folder but the settings' home, by its name.
QMap<QString, QByteArray> filesIn(const FormFixture& f)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(f.dir.path(), QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = it.next();
        if (!name.startsWith(f.path("home/")))
            files.insert(name, testfiles::readFile(name));
    }
    return files;
}

// The folder each job starts in, and the job as the user starts it.
struct Job
{
    std::function<void(FormFixture&)> prepare;
    std::function<void(FormFixture&)> run;
};

void selectAllLines(FormFixture& f)
{
    f.child<CardListView>("RxEdit1")->selectAll();
}

Job jobNamed(const QString& name)
{
    if (name == "vCard export")
        return {[](FormFixture& f) { f.writeFile("out.vcf", "the old export\r\n"); },
                [](FormFixture& f) {
                    f.dialogs.answerSaveFile(f.path("out.vcf"));
                    f.action("VCardExport")->trigger();
                }};
    if (name == "vCard import")
        return {[](FormFixture& f) { f.writeFile("in.vcf", importedVCards()); },
                [](FormFixture& f) {
                    f.dialogs.answerFile(f.path("in.vcf"));
                    f.action("VCardImport")->trigger();
                }};
    if (name == "deletion")
        return {[](FormFixture&) {},
                [](FormFixture& f) {
                    f.dialogs.answerMessage(MessageButton::Ok);
                    f.click("BitBtnDel");
                }};
    if (name == "HTML page")
        return {[](FormFixture& f) { f.writeFile("kardoli.html", "the old page"); },
                [](FormFixture& f) {
                    selectAllLines(f);
                    f.action("HTML1")->trigger();
                }};
    // The print goes to a PDF file, chosen in the printer set-up.
    return {[](FormFixture&) {},
            [](FormFixture& f) {
                const QString pdf = f.path("print.pdf");
                f.dialogs.answerPrinterSetup([pdf](QPrinter& printer) {
                    printer.setOutputFormat(QPrinter::PdfFormat);
                    printer.setOutputFileName(pdf);
                });
                f.action("N12")->trigger();
                selectAllLines(f);
                f.action("N11")->trigger();
            }};
}

// Runs the job in a window of its own, cancelled at report `cancelAt` (never when 0); what the
// job reported.
ProgressRecord runJob(FormFixture& f, const Job& job, qint64 cancelAt)
{
    f.writeCards(storedCards());
    job.prepare(f);
    f.start(StartupMode::All);
    if (cancelAt > 0)
        f.dialogs.cancelProgressAt(cancelAt);
    const qsizetype messagesBefore = f.dialogs.messages.size();
    job.run(f);
    if (f.dialogs.progresses.size() != 1)
        testfiles::fail(QStringLiteral("the job asked for %1 progress dialogs")
                            .arg(f.dialogs.progresses.size()));
    if (cancelAt > 0) {
        // Only what the user was asked before the job; the cancel itself needs no word.
        for (qsizetype i = messagesBefore; i < f.dialogs.messages.size(); ++i)
            if (f.dialogs.messages[i].icon != MessageIcon::Warning)
                testfiles::fail(QStringLiteral("shown after a cancel: ") +
                                f.dialogs.messages[i].text);
    }
    return f.dialogs.progresses.first();
}

} // namespace

class TestJobCancel : public QObject
{
    Q_OBJECT
private slots:
    void aCancelledJobLeavesEveryFileAsItWas_data()
    {
        QTest::addColumn<QString>("job");
        QTest::addColumn<QString>("moment");
        for (const char* job : {"vCard export", "vCard import", "deletion", "HTML page", "print"})
            for (const char* moment : {"start", "middle", "end"})
                QTest::addRow("%s at its %s", job, moment) << QString(job) << QString(moment);
    }

    void aCancelledJobLeavesEveryFileAsItWas()
    {
        QFETCH(QString, job);
        QFETCH(QString, moment);
        const Job started = jobNamed(job);

        // Run to its end, the job changes a file and reports as it goes.
        qint64 reports = 0;
        {
            FormFixture f;
            f.writeCards(storedCards());
            started.prepare(f);
            const QMap<QString, QByteArray> before = filesIn(f);
            const ProgressRecord done = runJob(f, started, 0);
            reports = done.calls;
            QVERIFY2(reports >= StoredCount / 2, qPrintable(QString::number(reports)));
            QVERIFY(!done.cancelled);
            QVERIFY(filesIn(f) != before);
        }

        FormFixture f;
        f.writeCards(storedCards());
        started.prepare(f);
        const QMap<QString, QByteArray> before = filesIn(f);
        const qint64 cancelAt = moment == "start" ? 1 : moment == "middle" ? reports / 2 : reports;
        const ProgressRecord cancelled = runJob(f, started, cancelAt);
        QVERIFY(cancelled.cancelled);
        QCOMPARE(cancelled.calls, cancelAt);
        const QMap<QString, QByteArray> after = filesIn(f);
        QCOMPARE(after.keys(), before.keys());
        QVERIFY(after == before);
        // The window goes on with the file as it was.
        QCOMPARE(f.listLines().size(), StoredCount);
        QCOMPARE(f.form->session().file().recordCount(), StoredCount);
    }
};

QTEST_MAIN(TestJobCancel)
#include "test_jobcancel.moc"
