// The card list's fast path (a listing of key bytes and record numbers, sorted once, each line's
// card read by its record number) against the plain one: decoded lines sorted by QCollator, and
// each line's card found by a scan of the file for its key.

#include "session/cardsearch.h"
#include "session/listcollation.h"
#include "store/cardfile.h"
#include "store/cardlisting.h"
#include "store/cardlistkey.h"
#include "store/cp1251.h"
#include "testfiles.h"

#include <QCollator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Builds a record with only the surname, given names and organization set; the organization tells
// apart cards whose list keys are equal.
CardRecord card(const QString& surname, const QString& givenNames, const QString& organization)
{
    CardRecord record;
    record.setText(CardField::Surname, surname);
    record.setText(CardField::GivenNames, givenNames);
    record.setText(CardField::Organization, organization);
    return record;
}

// The plain path: every key decoded, sorted one comparison at a time by QCollator, ties by
// code point.
QStringList plainLines(CardFile& file, const std::function<bool(const CardRecord&)>& wanted)
{
    QStringList lines;
    // Records are visited in file order, so lines with fully equal text keep that order through
    // the stable sort.
    file.forEachRecord([&](qint64, const CardRecord& record) {
        if (wanted(record))
            lines.append(cp1251::decode(cardListKeyBytes(record)));
        return true;
    });
    // The collator uses the Russian locale and ignores case, so case is decided only by the
    // tie-break below.
    QCollator collator(QLocale(QLocale::Russian, QLocale::Russia));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(lines.begin(), lines.end(), [&](const QString& a, const QString& b) {
        const int byCollation = collator.compare(a, b);
        // For example, "иванов" and "Иванов" compare equal under the collator, so QString's own
        // ordering decides, and "Иванов" comes first because the capital И has the lower code.
        return byCollation != 0 ? byCollation < 0 : a < b;
    });
    return lines;
}

// The fast path: listCards gathers the lines of the wanted records and sortCardListing orders
// them; the listing is compared only after both steps.
CardListing fastListing(CardFile& file, const std::function<bool(CardRecordView)>& wanted)
{
    CardListing listing;
    listCards(file, wanted, listing);
    sortCardListing(listing);
    return listing;
}

// Every line of the listing as the plain path gives it, and the same card behind it.
void compareWithPlainPath(CardFile& file, const CardListing& listing, const QStringList& plain)
{
    // The texts are compared as a whole first, so a wrong order or a missing line shows both lists
    // at once.
    QStringList fast;
    for (qsizetype line = 0; line < listing.size(); ++line)
        fast.append(listing.text(line));
    if (fast != plain)
        testfiles::fail(
            u"lines differ:\n%1\nplain:\n%2"_s.arg(fast.join(u'\n'), plain.join(u'\n')));
    // Then each line's card is read twice: through the listing's record number, and by a scan of
    // the file.
    for (qsizetype line = 0; line < listing.size(); ++line) {
        const std::optional<ListedCard> quick = listing.cardOf(file, line);
        // A key with the byte that has no character is found by its bytes: its decoded line
        // cannot be encoded back.
        const bool undecodable = plain.at(line).contains(QChar(0xFFFD));
        const std::optional<ListedCard> scanned = undecodable
                                                      ? findListedCard(file, listing.key(line))
                                                      : findListedCard(file, plain.at(line));
        // For such a line the scan by bytes could also find nothing, so the listing itself is
        // required to find a card.
        if (undecodable && !quick)
            testfiles::fail(u"line %1 shows no card"_s.arg(line));
        // Both must find a card or both none; when found, the place in the file and the record
        // itself must agree.
        if (quick.has_value() != scanned.has_value() ||
            (quick && (quick->position != scanned->position || quick->record != scanned->record)))
            testfiles::fail(u"line %1 (%2) shows another card"_s.arg(line).arg(plain.at(line)));
    }
}

// Writes `record` at place `position` as another program would, and gives the file the
// modification time `seconds`.
void writeBehindTheProgram(const QString& path, qint64 position, const CardRecord& record,
                           qint64 seconds)
{
    // The file is opened for writing without truncation and outside CardFile, so every other
    // record stays as it was.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY);
    if (fd < 0)
        testfiles::fail(u"cannot open %1"_s.arg(path));
    // The record lands at byte position * RecordSize; with four records in the file, position 4
    // writes a fifth one right after the end.
    const bool written = ::pwrite(fd, record.bytes().data(), std::size_t(cardformat::RecordSize),
                                  position * cardformat::RecordSize) == cardformat::RecordSize;
    // The first time is the access time and the second the modification time; both are set to
    // `seconds` after the write, so the write does not leave its own modification time.
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    const bool stamped = ::futimens(fd, times) == 0;
    ::close(fd);
    if (!written || !stamped)
        testfiles::fail(u"cannot change %1"_s.arg(path));
}

void setModified(const QString& path, qint64 seconds)
{
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    // AT_FDCWD resolves a relative path against the working directory, and flag 0 follows a
    // symbolic link.
    if (::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) != 0)
        testfiles::fail(u"cannot set the time of %1"_s.arg(path));
}

} // namespace

class TestCardListing : public QObject
{
    Q_OBJECT

private slots:
    void sameAsPlainPath_data();
    void sameAsPlainPath();
    void changedBehindTheListing_data();
    void changedBehindTheListing();
    void readFailureKeepsNoRecordNumbers();

private:
    // All rows write their files into this one directory, reusing the same file names; the
    // directory goes with the test object.
    QTemporaryDir m_dir;
};

void TestCardListing::sameAsPlainPath_data()
{
    QTest::addColumn<QList<CardRecord>>("cards");
    QTest::addColumn<QByteArray>("trailing");
    QTest::addColumn<QString>("search"); // empty: every card

    // Three cards share the key of Иванов Иван, at positions 0, 2 and 3; each of their lines must
    // reach the card the scan finds.
    QTest::newRow("equal keys: the last one stored shows")
        << QList<CardRecord>{card(u"Иванов"_s, u"Иван"_s, u"первый"_s),
                             card(u"Петров"_s, u"Пётр"_s, u"один"_s),
                             card(u"Иванов"_s, u"Иван"_s, u"второй"_s),
                             card(u"Иванов"_s, u"Иван"_s, u"третий"_s),
                             card(u"Иванов"_s, u""_s, u"без имени"_s)}
        << QByteArray() << QString();
    // Five spellings that differ only in case: their order among themselves is set by the
    // tie-break, not by the collator.
    QTest::newRow("upper and lower case") << QList<CardRecord>{card(u"иванов"_s, u"иван"_s, u"1"_s),
                                                               card(u"ИВАНОВ"_s, u"ИВАН"_s, u"2"_s),
                                                               card(u"Иванов"_s, u"Иван"_s, u"3"_s),
                                                               card(u"иванов"_s, u"Иван"_s, u"4"_s),
                                                               card(u"иванов"_s, u"иван"_s, u"5"_s)}
                                          << QByteArray() << QString();
    QTest::newRow("Ё and Е") << QList<CardRecord>{card(u"Ёлкин"_s, u"Иван"_s, u"1"_s),
                                                  card(u"Елкин"_s, u"Иван"_s, u"2"_s),
                                                  card(u"ёлкин"_s, u"иван"_s, u"3"_s),
                                                  card(u"Ежов"_s, u"Олег"_s, u"4"_s),
                                                  card(u"Ёжиков"_s, u"Ян"_s, u"5"_s),
                                                  card(u"Елкин"_s, u"Иван"_s, u"6"_s)}
                             << QByteArray() << QString();
    QTest::newRow("Latin and Cyrillic") << QList<CardRecord>{card(u"Smith"_s, u"John"_s, u"1"_s),
                                                             card(u"Сидоров"_s, u"Сидор"_s, u"2"_s),
                                                             card(u"smith"_s, u"john"_s, u"3"_s),
                                                             card(u"Adams"_s, u""_s, u"4"_s),
                                                             card(u"Ада"_s, u"Ли"_s, u"5"_s),
                                                             card(u"A"_s, u"B"_s, u"6"_s),
                                                             card(u"А"_s, u"Б"_s, u"7"_s)}
                                        << QByteArray() << QString();
    // Only the first 500 bytes of a third card follow the two records; that piece must give no
    // line.
    QTest::newRow("a trailing piece is no card")
        << QList<CardRecord>{card(u"Борисов"_s, u"Борис"_s, u"1"_s),
                             card(u"Борисов"_s, u"Борис"_s, u"2"_s)}
        << card(u"Борисов"_s, u"Борис"_s, u"обрывок"_s).bytes().first(500).toByteArray()
        << QString();
    QTest::newRow("signs, blanks and the byte without a character")
        << QList<CardRecord>{card(u"Иванов-Петров"_s, u""_s, u"1"_s),
                             card(u" Иванов"_s, u""_s, u"2"_s), card(u"№5"_s, u""_s, u"3"_s),
                             card(u"Иванов"_s, u"Петров"_s, u"4"_s)}
        << QByteArray() << QString();
    // Only the records the match accepts are listed, in both paths.
    QTest::newRow("a search") << QList<CardRecord>{card(u"Иванов"_s, u"Иван"_s, u"1"_s),
                                                   card(u"Иванова"_s, u"Анна"_s, u"2"_s),
                                                   card(u"Ивашов"_s, u"Ян"_s, u"3"_s),
                                                   card(u"иванов"_s, u"иван"_s, u"4"_s),
                                                   card(u"Иванов"_s, u"Иван"_s, u"5"_s)}
                              << QByteArray() << u"Иван"_s;

    // Many cards of a few letters each: every order the comparison can meet.
    QList<CardRecord> many;
    // Twelve characters: Cyrillic а, е, ё and ж with their capitals, Latin z and Z, a blank and a
    // hyphen, so that case, Ё against Е, script and signs all meet in comparisons.
    const QString letters = u"аАеЕёЁжЖzZ -"_s;
    // A linear congruential generator with a fixed seed, so every run builds the same cards.
    quint32 state = 4711;
    auto word = [&](int longest) {
        QString text;
        state = state * 1103515245u + 12345u;
        // The bits from 16 up are used; the length runs from 1 to `longest`, e.g. 1 to 5 for a
        // surname.
        const int length = 1 + int((state >> 16) % quint32(longest));
        for (int k = 0; k < length; ++k) {
            state = state * 1103515245u + 12345u;
            text += letters.at(int((state >> 16) % quint32(letters.size())));
        }
        return text;
    };
    // The organization holds the card's index, so no two of the 2000 records are alike even when
    // their keys are.
    for (int i = 0; i < 2000; ++i)
        many.append(card(word(5), word(3), QString::number(i)));
    QTest::newRow("generated") << many << QByteArray() << QString();

    // Cards alike in the first twenty letters of their lines, hundreds of them, told apart (or
    // not: many keys stored more than once) only further on.
    QList<CardRecord> alikeAtFirst;
    // The surname has 19 letters; with the blank after it every line agrees in its first twenty
    // characters, and the given names, of at most three from twelve characters, repeat often.
    for (int i = 0; i < 600; ++i)
        alikeAtFirst.append(card(u"Константинопольская"_s, word(3), QString::number(i)));
    QTest::newRow("generated, alike in the first twenty letters")
        << alikeAtFirst << QByteArray() << QString();
}

void TestCardListing::sameAsPlainPath()
{
    QFETCH(QList<CardRecord>, cards);
    QFETCH(QByteArray, trailing);
    QFETCH(QString, search);
    const QString path = m_dir.filePath(u"same.kcf"_s);
    // The records go first, the odd record after them and the trailing piece last.
    QByteArray bytes = testfiles::bytesOf(cards);
    // The byte 0x98, which has no character, in a surname of its own.
    if (QTest::currentDataTag() ==
        QByteArrayLiteral("signs, blanks and the byte without a character")) {
        CardRecord odd;
        // setRawText puts the bytes in as they are, without encoding a string.
        odd.setRawText(CardField::Surname, QByteArrayView("\x98\xC0", 2));
        bytes += odd.bytes().toByteArray();
    }
    testfiles::writeFile(path, bytes + trailing);
    CardFile file;
    file.bind(path);
    file.openExisting();

    // With an empty search the match is never asked, so every record is wanted.
    const SurnamePrefixMatch match(search);
    const auto wanted = [&](CardRecordView record) {
        return search.isEmpty() || match.matches(record);
    };
    const CardListing listing = fastListing(file, wanted);
    // A listing that ran to the end of the file carries a stamp.
    QVERIFY(listing.stamp().has_value());
    compareWithPlainPath(
        file, listing, plainLines(file, [&](const CardRecord& record) { return wanted(record); }));
}

void TestCardListing::changedBehindTheListing_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("a card of a listed key added at the end") << u"append"_s;
    QTest::newRow("a listed card overwritten, time changed") << u"overwrite"_s;
    QTest::newRow("a listed card overwritten, time put back") << u"overwrite, same time"_s;
    QTest::newRow("a later card given a listed key") << u"rename later"_s;
    QTest::newRow("the file cut short") << u"truncate"_s;
}

void TestCardListing::changedBehindTheListing()
{
    QFETCH(QString, change);
    const QString path = m_dir.filePath(u"changed.kcf"_s);
    // Four records: Иванов Иван at 0 and 2, Петров at 1, Сидоров at 3, so the line of Иванов Иван
    // stands for the card at 2.
    testfiles::writeFile(path, testfiles::bytesOf({card(u"Иванов"_s, u"Иван"_s, u"первый"_s),
                                                   card(u"Петров"_s, u"Пётр"_s, u"один"_s),
                                                   card(u"Иванов"_s, u"Иван"_s, u"второй"_s),
                                                   card(u"Сидоров"_s, u"Сидор"_s, u"один"_s)}));
    // A fixed modification time at listing; the changes below set it 5 seconds later, except the
    // one that keeps it.
    const qint64 listedAt = 1'700'000'000;
    setModified(path, listedAt);
    CardFile file;
    file.bind(path);
    file.openExisting();
    const auto all = [](CardRecordView) { return true; };
    const CardListing listing = fastListing(file, all);

    if (change == u"append"_s) {
        // Adds a fifth card of the key Иванов Иван at position 4, which the scan now finds for
        // that line.
        writeBehindTheProgram(path, 4, card(u"Иванов"_s, u"Иван"_s, u"добавленный"_s),
                              listedAt + 5);
    } else if (change == u"overwrite"_s) {
        // Replaces the listed card at 2 with another key, so the scan finds Иванов Иван at 0.
        writeBehindTheProgram(path, 2, card(u"Жуков"_s, u"Иван"_s, u"чужой"_s), listedAt + 5);
    } else if (change == u"overwrite, same time"_s) {
        // Within the same tick of the file system's clock: the record's key tells.
        writeBehindTheProgram(path, 2, card(u"Жуков"_s, u"Иван"_s, u"чужой"_s), listedAt);
    } else if (change == u"rename later"_s) {
        // Gives the card at 3 the key Иванов Иван: the scan finds it for that line, and nothing
        // for Сидоров.
        writeBehindTheProgram(path, 3, card(u"Иванов"_s, u"Иван"_s, u"бывший Сидоров"_s),
                              listedAt + 5);
    } else {
        // Cuts the file to its first two records, so the cards at 2 and 3 are gone.
        QVERIFY(::truncate(QFile::encodeName(path).constData(), 2 * cardformat::RecordSize) == 0);
        setModified(path, listedAt + 5);
    }
    // Whatever changed, each line's card through the listing must be the one a fresh scan of the
    // file finds.
    for (qsizetype line = 0; line < listing.size(); ++line) {
        const std::optional<ListedCard> quick = listing.cardOf(file, line);
        const std::optional<ListedCard> scanned = findListedCard(file, listing.text(line));
        QCOMPARE(quick.has_value(), scanned.has_value());
        if (quick) {
            QCOMPARE(quick->position, scanned->position);
            QVERIFY(quick->record == scanned->record);
        }
    }
}

void TestCardListing::readFailureKeepsNoRecordNumbers()
{
    // Lines listed before the file was closed under the scan keep their text, but their cards
    // are looked up by key.
    const QString path = m_dir.filePath(u"short.kcf"_s);
    testfiles::writeFile(path, testfiles::bytesOf({card(u"Иванов"_s, u"Иван"_s, u"1"_s),
                                                   card(u"Иванов"_s, u"Иван"_s, u"2"_s)}));
    CardFile file;
    file.bind(path);
    file.openExisting();
    CardListing listing;
    bool thrown = false;
    // The filter throws on the second card, so listCards stops after listing the first one and the
    // error reaches the test.
    try {
        listCards(
            file,
            [&](CardRecordView record) {
                if (record.rawText(CardField::Organization) == "2")
                    throw CardFileError(CardFileError::Code::ReadFailed, u"сбой"_s);
                return true;
            },
            listing);
    } catch (const CardFileError&) {
        thrown = true;
    }
    QVERIFY(thrown);
    QCOMPARE(listing.size(), 1);
    // A listing cut short by the error has no stamp.
    QVERIFY(!listing.stamp());
    const std::optional<ListedCard> found = listing.cardOf(file, 0);
    QVERIFY(found);
    QCOMPARE(found->position, 1); // the last card under the key, past where the listing stopped
}

QTEST_GUILESS_MAIN(TestCardListing)
#include "test_cardlisting.moc"
