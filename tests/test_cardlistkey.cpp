/*
 * Checks two lookups over a card file written by the test helpers: finding, for each list line,
 * the last record stored under that line's key, and the duplicate check that matches a record by
 * surname and given names. Each test writes its records into a temporary directory, then opens the
 * file with bind followed by openExisting, and asks the file directly. Lines are looked up both in
 * a batch by findListedCards and one at a time by findListedCard, and the two must agree on the
 * card.
 */
#include "store/cardfile.h"
#include "store/cardlistkey.h"
#include "tests/testfiles.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

CardRecord card(const QString& surname, const QString& givenNames, const QString& organization,
                qint32 recordNo)
{
    CardRecord r;
    r.setText(CardField::Surname, surname);
    r.setText(CardField::GivenNames, givenNames);
    r.setText(CardField::Organization, organization);
    r.setRecordNo(recordNo);
    return r;
}

} // namespace

class TestCardListKey : public QObject
{
    Q_OBJECT
private slots:
    void linesFindTheLastCardOfTheirKey();
    void duplicateCheck_data();
    void duplicateCheck();

private:
    QTemporaryDir m_dir;
};

void TestCardListKey::linesFindTheLastCardOfTheirKey()
{
    const QList<CardRecord> cards{
        card(u"Иванов"_s, u"Иван"_s, u"первый"_s, 0),
        card(u"Петров"_s, u"Пётр"_s, u"один"_s, 1),
        card(u"Иванов"_s, u"Иван"_s, u"второй"_s, 2),
        card(u"иванов"_s, u"иван"_s, u"строчные"_s, 3),
        card(u"Иванов"_s, u""_s, u"без имени"_s, 4),
    };
    const QString name = m_dir.filePath(u"cards.kcf"_s);
    // A trailing piece shorter than a record is no card.
    testfiles::writeFile(name, testfiles::bytesOf(cards) + QByteArray(100, 'x'));
    CardFile file;
    file.bind(name);
    file.openExisting();

    // Expected positions: Иванов Иван has cards at 0 and 2, so both its lines give 2; the
    // lower-case line gives only 3, and "Иванов " with nothing after the blank gives 4; Сидоров
    // and the last two lines find none.
    const QStringList lines{u"Иванов Иван"_s, u"Петров Пётр"_s, u"Иванов Иван"_s, u"Сидоров "_s,
                            u"иванов иван"_s, u"Иванов "_s,     u"Smith ☺"_s,     QString()};
    const std::vector<std::optional<ListedCard>> found = findListedCards(file, lines);
    // The batch gives one result per line, in the lines' order, repeated lines included.
    QCOMPARE(found.size(), std::size_t(lines.size()));
    const std::optional<qint64> expected[] = {2,           1, 2, std::nullopt, 3, 4, std::nullopt,
                                              std::nullopt};
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const std::optional<ListedCard>& one = found[std::size_t(i)];
        QCOMPARE(one.has_value(), expected[i].has_value());
        if (!one)
            continue;
        QCOMPARE(one->position, *expected[i]);
        QCOMPARE(one->record, cards.at(*expected[i]));
        // One line at a time finds the same card.
        const std::optional<ListedCard> single = findListedCard(file, lines.at(i));
        QVERIFY(single);
        QCOMPARE(single->position, one->position);
    }
}

void TestCardListKey::duplicateCheck_data()
{
    QTest::addColumn<QString>("surname");
    QTest::addColumn<QString>("givenNames");
    QTest::addColumn<bool>("duplicate");
    QTest::newRow("same names") << u"Иванов"_s << u"Иван"_s << true;
    // The check joins the names without the blank, as the file's own form of them.
    QTest::newRow("same joined") << u"Ивано"_s << u"вИван"_s << true;
    // Case counts: a lower-case surname is no duplicate.
    QTest::newRow("other case") << u"иванов"_s << u"Иван"_s << false;
    QTest::newRow("other names") << u"Иванов"_s << u"Пётр"_s << false;
    QTest::newRow("unstorable") << u"Иванов☺"_s << u"Иван"_s << false;
}

void TestCardListKey::duplicateCheck()
{
    QFETCH(QString, surname);
    QFETCH(QString, givenNames);
    QFETCH(bool, duplicate);
    const QString name = m_dir.filePath(u"dup.kcf"_s);
    // The file holds Петров with no given names, and Иванов Иван.
    testfiles::writeFile(name, testfiles::bytesOf({card(u"Петров"_s, u""_s, u""_s, 0),
                                                   card(u"Иванов"_s, u"Иван"_s, u""_s, 1)}));
    CardFile file;
    file.bind(name);
    file.openExisting();
    const CardNameMatch sameNames(surname, givenNames);
    bool found = false;
    // Every record is visited; returning true keeps the scan going, and `found` stays true once a
    // record has matched.
    file.forEachRecordView([&](qint64, CardRecordView record) {
        found = found || sameNames.matches(record);
        return true;
    });
    QCOMPARE(found, duplicate);
}

QTEST_GUILESS_MAIN(TestCardListKey)
#include "test_cardlistkey.moc"
