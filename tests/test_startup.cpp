/*
 * Drives the main form through its startup modes against card files written into a fixture's
 * directory. It checks the dialogs the form requests, the list and card lines it shows, the active
 * tab and the order of actions in its menus. Each test builds its own FormFixture, optionally
 * writes a card file, then calls start with a StartupMode. Requested message boxes are recorded in
 * f.dialogs.messages as MessageBoxRequest values, so text, caption, icon and buttons can be
 * compared exactly.
 */
#include "tests/formfixture.h"

#include "ui/cardlistview.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QMenu>
#include <QSet>
#include <QTest>

namespace {

// The exact text, trailing newline included, expected in every startup mode when the card file
// exists but holds no records; emptyFileInEveryMode compares it whole.
const QString EmptyFileText = QStringLiteral("База данных не содержит записей.\n");

// The first of these cards is Сидоров and the last Яковлев, which modeShowsItsCard expects. The
// fourth has a Latin surname, and allModeListsRussianAlphabet expects it to be absent from the
// list.
QList<CardTexts> fiveCards()
{
    return {
        {"Сидоров", "Пётр Ильич", "Завод"}, {"Абрамов", "Иван", "Банк"},  {"Жуков", "Олег", "Порт"},
        {"Smith", "John", "Firm"},          {"Яковлев", "Юрий", "Театр"},
    };
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void missingCardFileIsCreatedEmpty();
    void existingFileThatCannotBeOpenedIsLeftAlone();
    void modeShowsItsCard_data();
    void modeShowsItsCard();
    void randomModeReachesEveryCard();
    void allModeListsRussianAlphabet();
    void emptyFileInEveryMode_data();
    void emptyFileInEveryMode();
    void noModeMarkedShowsNothing();
    void menusInTheirOrder_data();
    void menusInTheirOrder();
};

// With no card file, start must create an empty one and report it once as an error with only an Ok
// button. It must leave the list and all nine card lines empty, make tab 19 active and keep the
// new file open.
void TestStartup::missingCardFileIsCreatedEmpty()
{
    FormFixture f;
    f.start(StartupMode::Last);
    QCOMPARE(f.dialogs.messages.size(), 1);
    const MessageBoxRequest& shown = f.dialogs.messages.first();
    // The line breaks are written as \n\r, in that order, and the whole text must match, spaces
    // included.
    QCOMPARE(shown.text, QStringLiteral("Файл с базой данных не найден.\n\rСоздан новый файл "
                                        "данных\n\r\n\r kardoli.kcf."));
    QCOMPARE(shown.caption, QStringLiteral("Ошибка открытия файла"));
    QCOMPARE(shown.icon, MessageIcon::Error);
    QCOMPARE(shown.buttons, MessageButtons(MessageButton::Ok));
    QVERIFY(QFileInfo::exists(f.path("kardoli.kcf")));
    QCOMPARE(QFileInfo(f.path("kardoli.kcf")).size(), 0);
    QVERIFY(f.listLines().isEmpty());
    QCOMPARE(f.cardLines(), QStringList(9, QString()));
    QCOMPARE(f.activeTab(), 19);
    QVERIFY(f.form->session().file().isOpen());
}

// A directory in place of the card file cannot be opened as one. start must report it once, naming
// the file, and leave the directory where it is.
void TestStartup::existingFileThatCannotBeOpenedIsLeftAlone()
{
    FormFixture f;
    QVERIFY(QDir(f.dir.path()).mkdir("kardoli.kcf"));
    f.start(StartupMode::Last);
    QCOMPARE(f.dialogs.messages.size(), 1);
    QCOMPARE(f.dialogs.messages.first().caption, QStringLiteral("Ошибка открытия файла"));
    QCOMPARE(f.dialogs.messages.first().icon, MessageIcon::Error);
    QVERIFY(f.dialogs.messages.first().text.contains("kardoli.kcf"));
    QVERIFY(QFileInfo(f.path("kardoli.kcf")).isDir());
    QVERIFY(f.listLines().isEmpty());
}

// Each row pairs a mode with the surname of the card it must show and the tab number that must
// then be active.
void TestStartup::modeShowsItsCard_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("surname");
    QTest::addColumn<int>("tab");
    QTest::newRow("first") << int(StartupMode::First) << "Сидоров" << 16;
    QTest::newRow("last") << int(StartupMode::Last) << "Яковлев" << 27;
}

void TestStartup::modeShowsItsCard()
{
    QFETCH(int, mode);
    QFETCH(QString, surname);
    QFETCH(int, tab);
    FormFixture f;
    f.writeCards(FormFixture::cards(fiveCards()));
    f.start(StartupMode(mode));
    QVERIFY(f.dialogs.messages.isEmpty());
    QCOMPARE(f.cardLines().at(1), surname);
    QCOMPARE(f.listLines().size(), 1);
    // The single list line begins with the surname and a space, with the given names after it.
    QVERIFY(f.listLines().first().startsWith(surname + ' '));
    QCOMPARE(f.activeTab(), tab);
}

// Random mode is started again and again on the same file until record numbers 0 to 4 have all
// appeared. The 200-run cap stops the loop if some card never comes up, and then the final
// comparison fails.
void TestStartup::randomModeReachesEveryCard()
{
    FormFixture f;
    f.writeCards(FormFixture::cards(fiveCards()));
    QSet<qint32> shown;
    for (int run = 0; run < 200 && shown.size() < 5; ++run) {
        f.start(StartupMode::Random);
        shown.insert(f.form->session().currentRecordNo());
        QCOMPARE(f.listLines().size(), 1);
    }
    QCOMPARE(shown, QSet<qint32>({0, 1, 2, 3, 4}));
}

// All mode lists the cards sorted in Russian alphabetical order, without the Latin-surnamed card.
// It must also check BitBtn15, show the first listed card and make tab 0 active.
void TestStartup::allModeListsRussianAlphabet()
{
    FormFixture f;
    f.writeCards(FormFixture::cards(fiveCards()));
    f.start(StartupMode::All);
    QCOMPARE(f.listLines(),
             QStringList({"Абрамов Иван", "Жуков Олег", "Сидоров Пётр Ильич", "Яковлев Юрий"}));
    QVERIFY(f.child<QAbstractButton>("BitBtn15")->isChecked());
    QCOMPARE(f.cardLines().at(1), QStringLiteral("Абрамов"));
    QCOMPARE(f.activeTab(), 0);
}

void TestStartup::emptyFileInEveryMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("random") << int(StartupMode::Random);
    QTest::newRow("first") << int(StartupMode::First);
    QTest::newRow("last") << int(StartupMode::Last);
    QTest::newRow("all") << int(StartupMode::All);
}

// Each of the four modes must give the same single read error for a file of zero bytes. The list
// must stay empty, BitBtn15 unchecked and tab 19 active, the same tab the missing-file test ends
// on.
void TestStartup::emptyFileInEveryMode()
{
    QFETCH(int, mode);
    FormFixture f;
    f.writeFile("kardoli.kcf", {});
    f.start(StartupMode(mode));
    QCOMPARE(f.dialogs.messages.size(), 1);
    QCOMPARE(f.dialogs.messages.first().text, EmptyFileText);
    QCOMPARE(f.dialogs.messages.first().caption, QStringLiteral("Ошибка чтения файла"));
    QCOMPARE(f.dialogs.messages.first().icon, MessageIcon::Error);
    QVERIFY(f.listLines().isEmpty());
    QVERIFY(!f.child<QAbstractButton>("BitBtn15")->isChecked());
    QCOMPARE(f.activeTab(), 19);
}

// StartupMode::None shows no card and no message, even though the file holds five cards.
void TestStartup::noModeMarkedShowsNothing()
{
    FormFixture f;
    f.writeCards(FormFixture::cards(fiveCards()));
    f.start(StartupMode::None);
    QVERIFY(f.dialogs.messages.isEmpty());
    QCOMPARE(f.cardLines(), QStringList(9, QString()));
    QVERIFY(f.listLines().isEmpty());
}

// Each row names a QMenu by object name and lists its actions' object names in order. N5, P2, C2
// and P6 appear both as items in another row and as menus of their own.
void TestStartup::menusInTheirOrder_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("Файл") << "N1"
                          << QStringList({"N4", "N3", "N6", "N12", "N11", "N16", "HTML1",
                                          "VCardExport", "VCardImport", "SyncSetup", "SyncNow",
                                          "Recognize", "N_", "N7"});
    QTest::newRow("Настройки") << "N2" << QStringList({"N5", "N14", "N22", "N15"});
    QTest::newRow("При запуске") << "N5" << QStringList({"N8", "N9", "N10", "N13"});
    QTest::newRow("Помощь") << "N17" << QStringList({"N19", "N20", "N18"});
    QTest::newRow("Pop1") << "Pop1" << QStringList({"P1", "P2", "P6", "C10"});
    QTest::newRow("Цвет шрифта") << "P2"
                                 << QStringList({"C2", "C1", "C3", "C4", "C5", "C6", "C7", "C8"});
    QTest::newRow("Ф.И.О.") << "C2" << QStringList({"C21", "P4", "P5"});
    QTest::newRow("Шрифт") << "P6"
                           << QStringList({"P7", "P3", "P8", "P9", "P10", "P11", "P12", "P13"});
    QTest::newRow("Pop2") << "Pop2" << QStringList({"FontRx1"});
}

void TestStartup::menusInTheirOrder()
{
    QFETCH(QString, menu);
    QFETCH(QStringList, items);
    FormFixture f;
    f.start(StartupMode::None);
    // findChild searches all descendants of the form by default, so nested menus are found as well
    // as top-level ones.
    const auto* found = f.form->findChild<QMenu*>(menu);
    QVERIFY(found);
    QStringList names;
    // QMenu::actions returns the actions in the order they were added, which is the order
    // compared.
    for (const QAction* action : found->actions())
        names << action->objectName();
    QCOMPARE(names, items);
}

// QTEST_MAIN creates a QApplication, which the form's widgets need.
QTEST_MAIN(TestStartup)
#include "test_startup.moc"
