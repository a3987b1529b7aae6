/*
 * Types into the search box and checks which cards are listed and which card the view shows.
 * Matching is a case-sensitive prefix of the surname, with blanks trimmed from the typed text. A
 * search matching nothing leaves the shown card in place. Emptying the search clears only the
 * list. While a card is being edited, the search fills the list and touches neither the editors
 * nor the current record.
 */
#include "tests/formfixture.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>

namespace {

// Cases for matching: a lower-case surname, a longer surname sharing a prefix, a Latin name, Ё,
// and an empty surname.
QList<CardRecord> searchCards()
{
    return FormFixture::cards({
        {"Иванов", "Иван"},
        {"Ивановский", "Пётр"},
        {"иванова", "Анна"},
        {"Abbot", "Ann"},
        {"Ёлкин", "Ефим"},
        {"", "Без фамилии"},
        {"Иванов", "Сергей"},
    });
}

} // namespace

class TestSearch : public QObject
{
    Q_OBJECT
private slots:
    void lists_data();
    void lists();
    void latinLetterIsCapitalized();
    void emptyTextKeepsView();
    void searchWhileEditingOnlyLists();
};

void TestSearch::lists_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("shown");
    // Lower-case "и" matches only the lower-case surname: matching keeps case.
    QTest::newRow("и") << "и" << QStringList({"иванова Анна"}) << "иванова";
    QTest::newRow("Ив") << "Ив" << QStringList({"Иванов Иван", "Иванов Сергей", "Ивановский Пётр"})
                        << "Иванов";
    QTest::newRow("ив") << "ив" << QStringList({"иванова Анна"}) << "иванова";
    QTest::newRow("trailing blank")
        << "Иванов " << QStringList({"Иванов Иван", "Иванов Сергей"}) << "Иванов";
    QTest::newRow("leading blank")
        << " Иванов" << QStringList({"Иванов Иван", "Иванов Сергей"}) << "Иванов";
    // Blanks alone match the card with no surname. Its list line begins with the blank between the
    // empty surname and the given names.
    QTest::newRow("blanks only") << "   " << QStringList({" Без фамилии"}) << "";
    QTest::newRow("Ё") << "Ё" << QStringList({"Ёлкин Ефим"}) << "Ёлкин";
    // No match leaves the view on Abbot, shown by ReadData(3) before the search.
    QTest::newRow("no match") << "Щ" << QStringList() << "Abbot";
}

void TestSearch::lists()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QFETCH(QString, shown);
    FormFixture f;
    f.writeCards(searchCards());
    f.start(StartupMode::None);
    // Shows record 3, Abbot, before the search.
    f.form->ReadData(3);
    f.child<QAbstractButton>("BitBtn15")->setChecked(true);
    f.typeSearch(text);
    QCOMPARE(f.listLines(), lines);
    QCOMPARE(f.cardLines().at(1), shown);
    QVERIFY(!f.child<QAbstractButton>("BitBtn15")->isChecked());
    QVERIFY(f.dialogs.messages.isEmpty());
}

void TestSearch::latinLetterIsCapitalized()
{
    FormFixture f;
    f.writeCards(searchCards());
    f.start(StartupMode::None);
    auto* search = f.child<QLineEdit>("Edit11");
    search->setFocus();
    QTest::keyClicks(search, "a");
    // The first Latin letter is raised to upper case, and the cursor stays after it.
    QCOMPARE(search->text(), QStringLiteral("A"));
    QCOMPARE(search->cursorPosition(), 1);
    QCOMPARE(f.listLines(), QStringList({"Abbot Ann"}));
    // Abbot has no tab in the Russian alphabet: the strip turns one position back.
    QCOMPARE(f.activeTab(), 18);
}

void TestSearch::emptyTextKeepsView()
{
    FormFixture f;
    f.writeCards(searchCards());
    f.start(StartupMode::None);
    f.typeSearch("Ив");
    const int tab = f.activeTab();
    f.child<QAbstractButton>("BitBtn15")->setChecked(true);
    f.typeSearch("");
    // An empty search empties the list but keeps the card, the tab and BitBtn15 as they were.
    QVERIFY(f.listLines().isEmpty());
    QCOMPARE(f.cardLines().at(1), QStringLiteral("Иванов"));
    QCOMPARE(f.activeTab(), tab);
    QVERIFY(f.child<QAbstractButton>("BitBtn15")->isChecked());
}

void TestSearch::searchWhileEditingOnlyLists()
{
    FormFixture f;
    f.writeCards(searchCards());
    f.start(StartupMode::First);
    f.click("SpdBtnEdit");
    f.setEditor(1, "Петров");
    f.typeSearch("Ив");
    QCOMPARE(f.listLines().size(), 3);
    QCOMPARE(f.form->editorText(1), QStringLiteral("Петров"));
    // While editing, the search only fills the list. The card view stays blank and the current
    // record stays 0.
    QCOMPARE(f.cardLines().at(1), QString());
    QCOMPARE(f.form->session().currentRecordNo(), 0);
}

QTEST_MAIN(TestSearch)
#include "test_search.moc"
