#include "tests/formfixture.h"

#include "ui/cardlistview.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QSet>
#include <QTest>

namespace {

const QString EmptyFileText = QStringLiteral("База данных не содержит записей.\n");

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
};

void TestStartup::missingCardFileIsCreatedEmpty()
{
    FormFixture f;
    f.start(StartupMode::Last);
    QCOMPARE(f.dialogs.messages.size(), 1);
    const MessageBoxRequest& shown = f.dialogs.messages.first();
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
    QVERIFY(f.form->cardFile().isOpen());
}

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
    QVERIFY(f.listLines().first().startsWith(surname + ' '));
    QCOMPARE(f.activeTab(), tab);
}

void TestStartup::randomModeReachesEveryCard()
{
    FormFixture f;
    f.writeCards(FormFixture::cards(fiveCards()));
    QSet<qint32> shown;
    for (int run = 0; run < 200 && shown.size() < 5; ++run) {
        f.start(StartupMode::Random);
        shown.insert(f.form->currentRecordNo());
        QCOMPARE(f.listLines().size(), 1);
    }
    QCOMPARE(shown, QSet<qint32>({0, 1, 2, 3, 4}));
}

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

void TestStartup::noModeMarkedShowsNothing()
{
    FormFixture f;
    f.writeCards(FormFixture::cards(fiveCards()));
    f.start(StartupMode::None);
    QVERIFY(f.dialogs.messages.isEmpty());
    QCOMPARE(f.cardLines(), QStringList(9, QString()));
    QVERIFY(f.listLines().isEmpty());
}

QTEST_MAIN(TestStartup)
#include "test_startup.moc"
