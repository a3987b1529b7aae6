// Reading the cards of list lines one at a time: by record number while the file is as it was
// listed, by a scan when another program changed it, also in the middle of a job.

#include "store/cardfile.h"
#include "store/cardlisting.h"
#include "store/cardlistkey.h"
#include "store/listedcards.h"
#include "testfiles.h"

#include <QTemporaryDir>
#include <QTest>

#include <numeric>

namespace {

CardRecord card(const QString& surname, const QString& organization)
{
    CardRecord record;
    record.setText(CardField::Surname, surname);
    record.setText(CardField::GivenNames, QStringLiteral("Иван"));
    record.setText(CardField::Organization, organization);
    return record;
}

QList<CardRecord> fiveCards()
{
    return {card("Антонов", "1"), card("Борисов", "2"), card("Васильев", "3"),
            card("Григорьев", "4"), card("Дмитриев", "5")};
}

// What a visit saw: the card's organization and its record number.
using Seen = QList<std::pair<QString, qint64>>;

} // namespace

Q_DECLARE_METATYPE(CardRecord)

class TestListedCards : public QObject
{
    Q_OBJECT
private slots:
    void changedDuringTheJob_data();
    void changedDuringTheJob();
};

void TestListedCards::changedDuringTheJob_data()
{
    QTest::addColumn<QList<CardRecord>>("changed"); // the file once the first card is visited
    QTest::addColumn<Seen>("expected");
    QList<CardRecord> moved = fiveCards();
    moved[2] = card("Ефимов", "6");
    moved.append(card("Васильев", "3 moved"));
    QTest::newRow("a later card moved to the end")
        << moved << Seen{{"1", 0}, {"2", 1}, {"3 moved", 5}, {"4", 3}, {"5", 4}};
    QList<CardRecord> shorter = fiveCards();
    shorter.resize(3);
    QTest::newRow("the file cut short") << shorter << Seen{{"1", 0}, {"2", 1}, {"3", 2}};
    QList<CardRecord> gone = fiveCards();
    gone[3] = card("Ефимов", "6");
    QTest::newRow("a later card gone") << gone << Seen{{"1", 0}, {"2", 1}, {"3", 2}, {"5", 4}};
    QTest::newRow("unchanged") << fiveCards()
                               << Seen{{"1", 0}, {"2", 1}, {"3", 2}, {"4", 3}, {"5", 4}};
}

void TestListedCards::changedDuringTheJob()
{
    QFETCH(QList<CardRecord>, changed);
    QFETCH(Seen, expected);
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("cards.kcf"));
    testfiles::writeFile(fileName, testfiles::bytesOf(fiveCards()));
    CardFile file;
    file.bind(fileName);
    file.openExisting();
    CardListing listing;
    listCards(
        file, [](CardRecordView) { return true; }, listing);
    QVERIFY(listing.stamp());
    std::vector<qsizetype> lines(5);
    std::iota(lines.begin(), lines.end(), 0);

    Seen seen;
    forEachListedCard(file, listing, lines, [&](const ListedCard& found) {
        if (seen.isEmpty()) // another program rewrites the file in place meanwhile
            testfiles::writeFile(fileName, testfiles::bytesOf(changed));
        seen.append({found.record.text(CardField::Organization), found.position});
    });
    QCOMPARE(seen, expected);
}

QTEST_MAIN(TestListedCards)
#include "test_listedcards.moc"
