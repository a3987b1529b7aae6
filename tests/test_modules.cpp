// Recognition and sync live in modules loaded on first use. A module that is missing, is no
// module or is the wrong one: the window says so in Russian, naming the file, and goes on
// working with nothing else disabled; the command line says so and exits with 1.

#include "loader/moduleloader.h"
#include "tests/formfixture.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

namespace {

const QString RecognitionFile = QStringLiteral("kardolia-recognition.so");
const QString SyncFile = QStringLiteral("kardolia-sync.so");

// The folder the test's modules are in, the built ones copied or replaced as a row asks.
QString moduleFolder(const FormFixture& f)
{
    return QDir(f.path(QStringLiteral("modules"))).canonicalPath();
}

void copyFile(const QString& from, const QString& to)
{
    QFile::remove(to);
    if (!QFile::copy(from, to))
        testfiles::fail(QStringLiteral("cannot copy %1 to %2").arg(from, to));
}

} // namespace

class TestModules : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { moduleloader::setFolderForTests(QString()); }
    void windowWithoutModule_data();
    void windowWithoutModule();
    void commandLineWithoutModule_data();
    void commandLineWithoutModule();
};

void TestModules::windowWithoutModule_data()
{
    QTest::addColumn<QString>("folderState");
    QTest::addColumn<QString>("recognitionReason");
    QTest::addColumn<QString>("syncReason");
    const QString recognition = QStringLiteral("%1/") + RecognitionFile;
    const QString sync = QStringLiteral("%1/") + SyncFile;
    QTest::newRow("missing") << "missing"
                             << "не найден модуль \"" + recognition + "\""
                             << "не найден модуль \"" + sync + "\"";
    QTest::newRow("not a module") << "garbage"
                                  << "не удалось загрузить модуль \"" + recognition + "\" ("
                                  << "не удалось загрузить модуль \"" + sync + "\" (";
    // Each module in the other's place: loaded, but without the entry point asked for.
    QTest::newRow("swapped") << "swapped"
                             << "модуль \"" + recognition +
                                    "\" не подходит к этой версии программы "
                                    "(нет kardolia_recognition_module_v1)"
                             << "модуль \"" + sync +
                                    "\" не подходит к этой версии программы "
                                    "(нет kardolia_sync_module_v1)";
}

void TestModules::windowWithoutModule()
{
    QFETCH(QString, folderState);
    QFETCH(QString, recognitionReason);
    QFETCH(QString, syncReason);
    FormFixture f;
    f.writeCards(FormFixture::cards({{u"Иванов"_qs, u"Иван"_qs}, {u"Петров"_qs, u"Пётр"_qs}}));
    QVERIFY(QDir(f.dir.path()).mkpath(QStringLiteral("modules")));
    const QString folder = moduleFolder(f);
    const QString built = moduleloader::folder();
    if (folderState == QLatin1String("garbage")) {
        f.writeFile(QStringLiteral("modules/") + RecognitionFile, "not an ELF file");
        f.writeFile(QStringLiteral("modules/") + SyncFile, "not an ELF file");
    } else if (folderState == QLatin1String("swapped")) {
        copyFile(built + QLatin1Char('/') + SyncFile, folder + QLatin1Char('/') + RecognitionFile);
        copyFile(built + QLatin1Char('/') + RecognitionFile, folder + QLatin1Char('/') + SyncFile);
    }
    moduleloader::setFolderForTests(folder);
    f.start(StartupMode::First);

    QAction* recognize = f.action("Recognize");
    recognize->trigger();
    QCOMPARE(f.dialogs.messages.size(), 1);
    const MessageBoxRequest told = f.dialogs.messages.first();
    QVERIFY2(told.text.startsWith(QStringLiteral("Распознавание визиток недоступно: ") +
                                  recognitionReason.arg(folder)),
             qPrintable(told.text));
    QVERIFY(told.text.endsWith(QLatin1Char('.')));
    QCOMPARE(told.caption, QStringLiteral("Распознавание визитки"));
    QCOMPARE(told.icon, MessageIcon::Error);
    QCOMPARE(told.buttons, MessageButtons(MessageButton::Ok));
    // Told before any picture is chosen; the card stays on view.
    QVERIFY(f.dialogs.fileRequests.isEmpty());
    QCOMPARE(f.form->session().state(), CardSession::State::View);

    f.action("SyncNow")->trigger();
    QCOMPARE(f.dialogs.messages.size(), 2);
    const MessageBoxRequest syncTold = f.dialogs.messages.last();
    QVERIFY2(syncTold.text.startsWith(QStringLiteral("Синхронизация недоступна: ") +
                                      syncReason.arg(folder)),
             qPrintable(syncTold.text));
    QCOMPARE(syncTold.caption, QStringLiteral("Синхронизация"));
    QCOMPARE(syncTold.icon, MessageIcon::Error);
    QCOMPARE(syncTold.buttons, MessageButtons(MessageButton::Ok));

    // Nothing else is disabled, and the window goes on as before.
    QVERIFY(recognize->isEnabled());
    QVERIFY(f.action("SyncNow")->isEnabled());
    QVERIFY(f.action("SyncSetup")->isEnabled());
    f.click("BitBtn15");
    QCOMPARE(f.listLines(),
             QStringList({QStringLiteral("Иванов Иван"), QStringLiteral("Петров Пётр")}));
    f.chooseListLine(1);
    QCOMPARE(f.cardLines().at(1), QStringLiteral("Петров"));
    // Asked again, it tells again.
    recognize->trigger();
    QCOMPARE(f.dialogs.messages.size(), 3);
}

void TestModules::commandLineWithoutModule_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("recognize") << QStringList{QStringLiteral("--recognize"),
                                              QStringLiteral("card.png")}
                               << "Распознавание визиток недоступно: не найден модуль \"%1/" +
                                      RecognitionFile + "\".";
    QTest::newRow("sync") << QStringList{QStringLiteral("--sync"),
                                         QStringLiteral("http://127.0.0.1:9/")}
                          << "Синхронизация недоступна: не найден модуль \"%1/" + SyncFile + "\".";
}

void TestModules::commandLineWithoutModule()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    // The real program copied to a folder of its own: its modules are looked for beside it
    // only, not where it was built nor in the current folder.
    FormFixture f;
    QVERIFY(QDir(f.dir.path()).mkpath(QStringLiteral("bin")));
    const QString program = f.path(QStringLiteral("bin/kardolia"));
    copyFile(QStringLiteral(KARDOLIA_PROGRAM), program);
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcess run;
    run.setWorkingDirectory(QDir(QStringLiteral(KARDOLIA_PROGRAM "/../..")).absolutePath());
    run.start(program, arguments);
    QVERIFY(run.waitForFinished(60000));
    QCOMPARE(run.exitCode(), 1);
    const QString folder = QDir::cleanPath(QDir(f.dir.path()).canonicalPath() +
                                           QStringLiteral("/" KARDOLIA_MODULE_SUBDIR));
    QCOMPARE(QString::fromUtf8(run.readAllStandardError()),
             QStringLiteral("kardolia: ") + message.arg(folder) + QLatin1Char('\n'));
    QVERIFY(run.readAllStandardOutput().isEmpty());
}

QTEST_MAIN(TestModules)
#include "test_modules.moc"
