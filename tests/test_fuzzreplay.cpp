// Every input kept under tests/fuzzinputs/ (seeds, and each input that once broke a fuzz
// target) goes through the targets again, with whatever compiler built the tests.

#include "fuzz/fuzztargets.h"
#include "fuzz/settingstargets.h"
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
};

namespace {

// A row per kept input; a target without any gets a row that fails, so that inputs lost from
// the tree are noticed.
void addInputs(const QDir& root, const QString& target)
{
    const QDir dir(root.filePath(target));
    const QStringList inputs = dir.entryList(QDir::Files, QDir::Name);
    if (inputs.isEmpty())
        QTest::addRow("%s: no inputs", qPrintable(target)) << target << QString();
    for (const QString& input : inputs)
        QTest::addRow("%s/%s", qPrintable(target), qPrintable(input))
            << target << dir.filePath(input);
}

} // namespace

void TestFuzzReplay::replay_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("input");
    const QDir root(QStringLiteral(FUZZ_INPUTS));
    for (const QString& target : {QStringLiteral("record"), QStringLiteral("scan")})
        addInputs(root, target);
    for (const QString& target : {QStringLiteral("settings"), QStringLiteral("settingvalues")})
        addInputs(root, target);
    addInputs(root, QStringLiteral("vcard"));
}

void TestFuzzReplay::replay()
{
    QFETCH(QString, target);
    QFETCH(QString, input);
    QVERIFY2(!input.isEmpty(), "no inputs kept for this target");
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
    else if (target == QStringLiteral("settings"))
        QCOMPARE(fuzztargets::settingsFile(data, std::size_t(bytes.size())), 0);
    else if (target == QStringLiteral("settingvalues"))
        QCOMPARE(fuzztargets::settingValues(data, std::size_t(bytes.size())), 0);
    else
        QCOMPARE(fuzztargets::cardScan(data, std::size_t(bytes.size())), 0);
}

// With a GUI application (offscreen), so that fonts and system colours are drawn as the window
// draws them.
QTEST_MAIN(TestFuzzReplay)
#include "test_fuzzreplay.moc"
