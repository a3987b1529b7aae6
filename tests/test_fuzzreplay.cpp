// Every input kept under tests/fuzzinputs/ (seeds, and each input that once broke a fuzz
// target) goes through the targets again, with whatever compiler built the tests.

#include "fuzz/fuzztargets.h"
#include "fuzz/vcardtargets.h"

#include <QDir>
#include <QFile>
#include <QTest>

class TestFuzzReplay : public QObject
{
    Q_OBJECT
private slots:
    void replay_data();
    void replay();
    void vcardInputsAreKept();
};

void TestFuzzReplay::replay_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("input");
    const QDir root(QStringLiteral(FUZZ_INPUTS));
    for (const QString& target : {QStringLiteral("record"), QStringLiteral("scan")}) {
        const QDir dir(root.filePath(target));
        for (const QString& input : dir.entryList(QDir::Files, QDir::Name))
            QTest::addRow("%s/%s", qPrintable(target), qPrintable(input))
                << target << dir.filePath(input);
    }
    const QDir vcard(root.filePath(QStringLiteral("vcard")));
    for (const QString& input : vcard.entryList(QDir::Files, QDir::Name))
        QTest::addRow("vcard/%s", qPrintable(input))
            << QStringLiteral("vcard") << vcard.filePath(input);
}

void TestFuzzReplay::replay()
{
    QFETCH(QString, target);
    QFETCH(QString, input);
    QFile file(input);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    if (target == QStringLiteral("vcard")) {
        QCOMPARE(fuzztargets::vcardReader(data, std::size_t(bytes.size())), 0);
        return;
    }
    if (target == QStringLiteral("record"))
        QCOMPARE(fuzztargets::recordDecoder(data, std::size_t(bytes.size())), 0);
    else
        QCOMPARE(fuzztargets::cardScan(data, std::size_t(bytes.size())), 0);
}

void TestFuzzReplay::vcardInputsAreKept()
{
    const QDir vcard(QDir(QStringLiteral(FUZZ_INPUTS)).filePath(QStringLiteral("vcard")));
    QVERIFY2(!vcard.entryList(QDir::Files).isEmpty(), "no vCard inputs to replay");
}

QTEST_GUILESS_MAIN(TestFuzzReplay)
#include "test_fuzzreplay.moc"
