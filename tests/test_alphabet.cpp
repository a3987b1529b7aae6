#include "session/alphabet.h"
#include "session/listcollation.h"
#include "store/cardlisting.h"
#include "store/cp1251.h"

#include <QCollator>

#include <system_error>
#include <thread>

#include <QTest>

namespace {

// The lines as the card list orders them, each line given as the key of a card.
void sortCardListLines(QStringList& lines, const SortThreads& threads = {})
{
    CardListing listing;
    for (qsizetype i = 0; i < lines.size(); ++i)
        listing.append(cp1251::encode(lines.at(i)), i);
    sortCardListing(listing, threads);
    for (qsizetype i = 0; i < lines.size(); ++i)
        lines[i] = listing.text(i);
}

int threadsAskedFor = 0;

std::jthread countedThread(std::function<void()> work)
{
    ++threadsAskedFor;
    return startSortThread(std::move(work));
}

// What a system out of threads does.
std::jthread noThread(std::function<void()>)
{
    ++threadsAskedFor;
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

} // namespace

class TestAlphabet : public QObject
{
    Q_OBJECT
private slots:
    void captions();
    void showAllInitials_data();
    void showAllInitials();
    void turning_data();
    void turning();
    void listOrder();
    void listOrderAsCollatorGivesIt_data();
    void listOrderAsCollatorGivesIt();
};

void TestAlphabet::captions()
{
    const QStringList russian = tabCaptions(Alphabet::Russian);
    QCOMPARE(russian.size(), 28);
    QCOMPARE(russian.join(QString()), QStringLiteral("АБВГДЕЖЗИКЛМНОПРСТУФХЦЧШЩЭЮЯ"));
    const QStringList latin = tabCaptions(Alphabet::Latin);
    QCOMPARE(latin.size(), 28);
    QCOMPARE(latin.join(QString()), QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
    QVERIFY(latin.at(26).isEmpty() && latin.at(27).isEmpty());
}

void TestAlphabet::showAllInitials_data()
{
    QTest::addColumn<int>("initial");
    QTest::addColumn<bool>("russian");
    QTest::addColumn<bool>("latin");
    QTest::newRow("А") << 0xC0 << true << false;
    QTest::newRow("Й") << 0xC9 << true << false;
    QTest::newRow("Ъ, Ы, Ь") << 0xDA << true << false;
    QTest::newRow("Я") << 0xDF << true << false;
    QTest::newRow("Ё") << 0xA8 << false << false;
    QTest::newRow("а") << 0xE0 << false << false;
    QTest::newRow("A") << int('A') << false << true;
    QTest::newRow("Z") << int('Z') << false << true;
    QTest::newRow("a") << int('a') << false << false;
    QTest::newRow("digit") << int('7') << false << false;
    QTest::newRow("blank") << int(' ') << false << false;
}

void TestAlphabet::showAllInitials()
{
    QFETCH(int, initial);
    QFETCH(bool, russian);
    QFETCH(bool, latin);
    QCOMPARE(listedByShowAll(static_cast<unsigned char>(initial), Alphabet::Russian), russian);
    QCOMPARE(listedByShowAll(static_cast<unsigned char>(initial), Alphabet::Latin), latin);
}

void TestAlphabet::turning_data()
{
    QTest::addColumn<bool>("latin");
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("initial");
    QTest::addColumn<int>("expected");
    // A tab with the initial's caption wins from anywhere.
    QTest::newRow("ru: own tab") << false << 3 << "Ф" << 19;
    QTest::newRow("ru: own tab from none") << false << -1 << "А" << 0;
    QTest::newRow("lat: own tab") << true << 27 << "Z" << 25;
    // Without a tab the strip moves back one position in Russian...
    QTest::newRow("ru: Й from T10") << false << 9 << "Й" << 8;
    QTest::newRow("ru: from T1 to none") << false << 0 << "Ы" << -1;
    QTest::newRow("ru: from none to T28") << false << -1 << "ё" << 27;
    QTest::newRow("ru: Latin initial") << false << 5 << "S" << 4;
    QTest::newRow("ru: empty surname") << false << 5 << "" << 4;
    // ... and three positions back in Latin.
    QTest::newRow("lat: from T1 to T27") << true << 0 << "И" << 26;
    QTest::newRow("lat: from T3 to none") << true << 2 << "a" << -1;
    QTest::newRow("lat: from none to T26") << true << -1 << "1" << 25;
    QTest::newRow("lat: from T10") << true << 9 << "Ж" << 6;
    // An empty surname matches no caption, not even the empty ones of T27 and T28.
    QTest::newRow("lat: empty surname") << true << 4 << "" << 1;
}

void TestAlphabet::turning()
{
    QFETCH(bool, latin);
    QFETCH(int, current);
    QFETCH(QString, initial);
    QFETCH(int, expected);
    const Alphabet alphabet = latin ? Alphabet::Latin : Alphabet::Russian;
    QCOMPARE(turnedTabIndex(current, tabCaptions(alphabet), initial, alphabet), expected);
}

void TestAlphabet::listOrder()
{
    QStringList lines{"яковлев Юрий", "Ёлкин Иван",   "Smith John",  "Елкин Иван",
                      "Абрамов Иван", "абрамов Иван", "Ельцов Борис"};
    sortCardListLines(lines);
    // Russian collation (Cyrillic before Latin, Ё beside Е), case-blind, ties by code point so
    // the order is total.
    QCOMPARE(lines, QStringList({"Абрамов Иван", "абрамов Иван", "Елкин Иван", "Ёлкин Иван",
                                 "Ельцов Борис", "яковлев Юрий", "Smith John"}));
}

void TestAlphabet::listOrderAsCollatorGivesIt_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("equal keys") << QStringList{"Иванов Иван", "Иванов Иван", "Иванов ", "Иванов"};
    QTest::newRow("case") << QStringList{"иванов иван", "Иванов Иван", "ИВАНОВ ИВАН",
                                         "иванов Иван"};
    QTest::newRow("Ё and Е") << QStringList{"Ёлкин", "Елкин",  "ёлкин", "елкин",
                                            "Ежов",  "Ёжиков", "Жуков"};
    QTest::newRow("Latin and Cyrillic")
        << QStringList{"Smith John", "Сидоров", "smith john", "Adams", "Ада", "ада", "A", "А"};
    QTest::newRow("long common heads")
        << QStringList{"Константинопольский Александр", "Константинопольская Анна",
                       "Константинопольский Алексей", "Константинопольский александр"};
    QTest::newRow("blanks, digits and signs")
        << QStringList{" Иванов", "Иванов-Петров", "Иванов Петров", "1Иванов", "", "-", "Ь", "Ъ"};

    // Many lines of a few letters each: every order the comparison can meet.
    QStringList many;
    const QString letters = QStringLiteral("аАеЕёЁжЖzZ -");
    quint32 state = 12345;
    for (int i = 0; i < 3000; ++i) {
        QString line;
        const int length = 1 + int(state % 12);
        for (int k = 0; k < length; ++k) {
            state = state * 1103515245u + 12345u;
            line += letters.at(int((state >> 16) % quint32(letters.size())));
        }
        many << line;
    }
    QTest::newRow("generated") << many;

    // Lines alike in their first twenty letters and more, told apart only further on.
    QStringList longHeads;
    for (int i = 0; i < 2000; ++i) {
        QString line = QStringLiteral("Константинопольская Ан").left(18 + int(state % 5));
        const int length = int(state % 9);
        for (int k = 0; k < length; ++k) {
            state = state * 1103515245u + 12345u;
            line += letters.at(int((state >> 16) % quint32(letters.size())));
        }
        longHeads << line;
    }
    QTest::newRow("generated, long common heads") << longHeads;

    // Signs that weigh nothing or several weights among the letters.
    QStringList signs;
    const QString mixed = u"аАеЁz -\u2116\u00AD\u2026\u2122"_qs;
    for (int i = 0; i < 3000; ++i) {
        QString line;
        const int length = 1 + int(state % 10);
        for (int k = 0; k < length; ++k) {
            state = state * 1103515245u + 12345u;
            line += mixed.at(int((state >> 16) % quint32(mixed.size())));
        }
        signs << line;
    }
    QTest::newRow("generated, with signs") << signs;

    // Every character of the code page beside every other (the byte without a character aside):
    // the table of weights made from the collator, and any pair it might join.
    QStringList pairs;
    QStringList simplePairs;
    const QString complex = u"\u2116\u00AD\u2026\u2122"_qs;
    for (int first = 1; first < 256; ++first) {
        for (int second = 1; second < 256; ++second) {
            if (first == 0x98 || second == 0x98)
                continue;
            const char bytes[2] = {char(first), char(second)};
            const QString line = cp1251::decode(QByteArrayView(bytes, 2));
            pairs << line;
            if (first >= 0x20 && second >= 0x20 && !complex.contains(line.at(0)) &&
                !complex.contains(line.at(1)))
                simplePairs << line;
        }
    }
    QTest::newRow("every pair") << pairs;
    QTest::newRow("every pair of letters, digits and signs") << simplePairs;
}

void TestAlphabet::listOrderAsCollatorGivesIt()
{
    QFETCH(QStringList, lines);
    // What QCollator gives, one key at a time, ties by code point.
    QCollator collator(QLocale(QLocale::Russian, QLocale::Russia));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    QStringList expected = lines;
    std::stable_sort(expected.begin(), expected.end(), [&](const QString& a, const QString& b) {
        const int byCollation = collator.compare(a, b);
        return byCollation != 0 ? byCollation < 0 : a < b;
    });
    QStringList byTwoThreads = lines;
    QStringList withoutSecondThread = lines;
    sortCardListLines(lines);
    QCOMPARE(lines, expected);
    // Two threads, also on a machine of one processor; then one, as no second can be started.
    threadsAskedFor = 0;
    sortCardListLines(byTwoThreads,
                      {.worthASecondThread = 2, .processors = 2, .startThread = countedThread});
    QCOMPARE(byTwoThreads, expected);
    QVERIFY(threadsAskedFor > 0);
    threadsAskedFor = 0;
    sortCardListLines(withoutSecondThread,
                      {.worthASecondThread = 2, .processors = 2, .startThread = noThread});
    QCOMPARE(withoutSecondThread, expected);
    QVERIFY(threadsAskedFor > 0);
}

QTEST_GUILESS_MAIN(TestAlphabet)
#include "test_alphabet.moc"
