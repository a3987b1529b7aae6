/*
 * Checks the search and storage helpers of a card session with Qt's data-driven tests: each _data
 * slot adds named rows, and the slot of the same name fetches each row's columns and compares one
 * helper's result. The helpers covered are how typed search text is normalized, how surname
 * prefixes and list keys are matched against records built by withNames, how editor text becomes a
 * stored field value, and which character is reported as unstorable.
 */
#include "session/cardsearch.h"
#include "session/cardtext.h"
#include "store/cardlistkey.h"
#include "store/cp1251.h"

#include <QTest>

namespace {

// Builds a record with only the two name fields set. Given names default to empty, which the
// list-key row without given names relies on.
CardRecord withNames(const QString& surname, const QString& givenNames = {})
{
    CardRecord record;
    record.setText(CardField::Surname, surname);
    record.setText(CardField::GivenNames, givenNames);
    return record;
}

} // namespace

class TestCardSearch : public QObject
{
    Q_OBJECT
private slots:
    void normalizing_data();
    void normalizing();
    void prefixMatch_data();
    void prefixMatch();
    void listKeyMatch_data();
    void listKeyMatch();
    void editorValues_data();
    void editorValues();
    void unstorableCharacter();
};

void TestCardSearch::normalizing_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    // Only a single Latin letter is upper-cased. Cyrillic letters, two-letter input and digits
    // come back unchanged.
    QTest::newRow("latin letter") << "a"
                                  << "A";
    QTest::newRow("latin capital") << "Q"
                                   << "Q";
    QTest::newRow("cyrillic stays") << "и"
                                    << "и";
    QTest::newRow("two letters stay") << "ab"
                                      << "ab";
    QTest::newRow("digit") << "1"
                           << "1";
}

void TestCardSearch::normalizing()
{
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    QCOMPARE(normalizedSearchText(typed), expected);
}

void TestCardSearch::prefixMatch_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("surname");
    QTest::addColumn<bool>("matches");
    QTest::newRow("prefix") << "Ив"
                            << "Иванов" << true;
    QTest::newRow("case matters") << "ив"
                                  << "Иванов" << false;
    QTest::newRow("lower-case initial") << "и"
                                        << "иванов" << true;
    QTest::newRow("whole surname") << "Иванов"
                                   << "Иванов" << true;
    QTest::newRow("longer than surname") << "Ивановский"
                                         << "Иванов" << false;
    // A leading or trailing blank turns the prefix search into a whole-surname match, so a longer
    // surname that starts the same no longer matches.
    QTest::newRow("trailing blank: exact") << "Иванов "
                                           << "Иванов" << true;
    QTest::newRow("trailing blank: longer") << "Иванов "
                                            << "Ивановский" << false;
    QTest::newRow("leading blank: exact") << " Иванов"
                                          << "Иванов" << true;
    QTest::newRow("leading blank: longer") << " Иванов"
                                           << "Ивановский" << false;
    // Blanks alone match only an empty surname.
    QTest::newRow("blanks: empty surname") << "  "
                                           << "" << true;
    QTest::newRow("blanks: a surname") << "  "
                                       << "Ли" << false;
    // Text outside the code page matches no card, even a card whose surname holds that same text.
    QTest::newRow("not in the code page") << "日本"
                                          << "日本" << false;
}

void TestCardSearch::prefixMatch()
{
    QFETCH(QString, search);
    QFETCH(QString, surname);
    QFETCH(bool, matches);
    QCOMPARE(SurnamePrefixMatch(search).matches(withNames(surname)), matches);
}

void TestCardSearch::listKeyMatch_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("surname");
    QTest::addColumn<QString>("givenNames");
    QTest::addColumn<bool>("matches");
    QTest::newRow("equal") << "Иванов Иван"
                           << "Иванов"
                           << "Иван" << true;
    // The key is compared with the surname and given names joined by one blank, so it does not
    // matter where the blank falls between the fields: "Ван Дер" plus "Берг" gives "Ван Дер Берг".
    QTest::newRow("blank split elsewhere") << "Ван Дер Берг"
                                           << "Ван Дер"
                                           << "Берг" << true;
    QTest::newRow("given names differ") << "Иванов Иван"
                                        << "Иванов"
                                        << "Ивана" << false;
    QTest::newRow("no given names") << "Иванов "
                                    << "Иванов"
                                    << "" << true;
    QTest::newRow("case") << "иванов Иван"
                          << "Иванов"
                          << "Иван" << false;
    // An empty key matches nothing, not even a card whose names are both empty.
    QTest::newRow("empty line") << ""
                                << ""
                                << "" << false;
}

void TestCardSearch::listKeyMatch()
{
    QFETCH(QString, key);
    QFETCH(QString, surname);
    QFETCH(QString, givenNames);
    QFETCH(bool, matches);
    const CardRecord record = withNames(surname, givenNames);
    QCOMPARE(CardListKeyMatch(key).matches(record), matches);
    // The record's list-key bytes, decoded from cp1251, must equal the key exactly when the key
    // matches. This check is skipped for the empty key.
    if (!key.isEmpty())
        QCOMPARE(cp1251::decode(cardListKeyBytes(record)) == key, matches);
}

void TestCardSearch::editorValues_data()
{
    QTest::addColumn<int>("editor");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored");
    // The first column indexes CardEditorFields. An editor's own placeholder is stored as empty
    // text, but the placeholder with an added blank, or typed into another editor, is kept.
    QTest::newRow("placeholder") << 1 << "Фамилия"
                                 << "";
    QTest::newRow("placeholder and blank") << 1 << "Фамилия "
                                           << "Фамилия ";
    QTest::newRow("another editor's placeholder") << 2 << "Фамилия"
                                                  << "Фамилия";
    // A line break is stored as CR LF, and editors 4 and 7 cut their text to 200 and 20
    // characters.
    QTest::newRow("line breaks") << 4 << "ул. Мира, 1\nкв. 2"
                                 << "ул. Мира, 1\r\nкв. 2";
    QTest::newRow("address cut to 200") << 4 << QString(250, 'a') << QString(200, 'a');
    QTest::newRow("birth date cut to 20") << 7 << QString(25, '1') << QString(20, '1');
}

void TestCardSearch::editorValues()
{
    QFETCH(int, editor);
    QFETCH(QString, text);
    QFETCH(QString, stored);
    QCOMPARE(fieldValueFromEditor(text, CardEditorFields[std::size_t(editor)]), stored);
}

void TestCardSearch::unstorableCharacter()
{
    // Values are indexed by editor, and slots left empty hold no text.
    std::array<std::optional<QString>, 9> values;
    values[1] = QStringLiteral("Иванов");
    QVERIFY(!findUnstorableCharacter(values));
    values[4] = QStringLiteral("Москва ☺");
    values[6] = QStringLiteral("日");
    // Editors 4 and 6 both hold unstorable text here, and the expected result is editor 4, the
    // lower index, together with its offending character.
    auto found = findUnstorableCharacter(values);
    QVERIFY(found);
    QCOMPARE(found->editorIndex, 4);
    QCOMPARE(found->character, QStringLiteral("☺"));
    // A character beyond the basic plane is named whole, not by half of its pair.
    values[4] = QStringLiteral("Москва 😀");
    found = findUnstorableCharacter(values);
    QVERIFY(found);
    QCOMPARE(found->character, QStringLiteral("😀"));
}

QTEST_GUILESS_MAIN(TestCardSearch)
#include "test_cardsearch.moc"
