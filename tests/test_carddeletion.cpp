/*
 * Tests deleteCardAt, which removes one card by position from an open CardFile. It writes the
 * surviving cards, spare bytes cleared, to a work file. It then replaces the card file with the
 * same cards renumbered from zero and leaves the CardFile open read-write on the new file. Each
 * test builds cards.kcf in a fresh temporary folder and compares the bytes of both files with what
 * survivorsOf or a hand-built list predicts. Failure tests use fileio's hooks (clearFaults,
 * failNth, callCount) to fail the nth write, flush, rename or close, then check that the old card
 * file stays whole and still open. The hooks' counters are shared by the process, so tests that
 * use them clear them before and after.
 */
#include "store/carddeletion.h"
#include "store/cardfile.h"
#include "store/fileio.h"
#include "tests/testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <memory>
#include <numeric>
#include <optional>

using namespace Qt::StringLiterals;
using cardformat::RecordSize;
using fileio::Operation;

// QTest runs each private slot as a test; init runs before every one of them, and each _data slot
// fills the rows of the slot of the same name.
class TestCardDeletion : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void deleteMiddleCard();
    void deleteOnlyCard();
    void deleteByPositionWhenNumbersDoNotMatch();
    void cardNoLongerThereIsRefused_data();
    void cardNoLongerThereIsRefused();
    void workFileTakesCardFilePermissionsAndReplacesLinks();
    void linkedCardFileStaysALink();
    void unwritableWorkFileLeavesCardFile_data();
    void unwritableWorkFileLeavesCardFile();
    void readOnlyCardFileIsRefused();
    void closedCardFileIsRefused();
    void survivorsAreWrittenAndVisited_data();
    void survivorsAreWrittenAndVisited();
    void bigFileIsWrittenInLargePiecesWithOneFlush();
    void failureAtEveryStepLeavesCardFile_data();
    void failureAtEveryStepLeavesCardFile();
    void workFileThatCannotReachTheDiskLeavesCardFile();

private:
    // Full path of `name` inside the current test's temporary folder; valid only once init has
    // made m_dir.
    QString path(const QString& name) const { return m_dir->filePath(name); }
    // Writes `records` to cards.kcf and opens it in m_file.
    void openCards(const QList<CardRecord>& records);

    // Replaced in init before each test, so every test starts in an empty folder; the
    // QTemporaryDir it drops removes its own folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Shared by all tests, so init closes it before the folder it may point into goes away.
    CardFile m_file;
};

namespace {

// Card k: RecordNo k, texts naming it, and left-overs in spare and pad bytes that must survive.
CardRecord sample(qint32 k)
{
    // Every byte starts as a letter that differs per card, so each card carries left-overs of its
    // own outside the texts it sets.
    QByteArray bytes(RecordSize, char('a' + k));
    CardRecord r = CardRecord::fromBytes(bytes);
    r.setText(CardField::Surname, u"Фамилия%1"_s.arg(k));
    r.setText(CardField::GivenNames, u"Имя %1"_s.arg(k));
    bytes = r.bytes().toByteArray();
    // The bytes are a copy, so the spare byte marked with 0xF0 + k only reaches the record when it
    // is rebuilt from them on the next line.
    bytes[cardformat::layout(CardField::Surname).offset + 30] = char(0xF0 + k); // spare byte
    r = CardRecord::fromBytes(bytes);
    // RecordNo is set after the last rebuild from bytes so that it is the value the card keeps.
    r.setRecordNo(k);
    return r;
}

QByteArray join(const QList<CardRecord>& records)
{
    return testfiles::bytesOf(records);
}

using testfiles::readFile;
using testfiles::writeFile;

CardRecord cleared(CardRecord r)
{
    // What a survivor looks like after deletion: texts and RecordNo kept, spare bytes cleared.
    r.clearSpareBytes();
    return r;
}

CardRecord renumbered(CardRecord r, qint32 recordNo)
{
    r.setRecordNo(recordNo);
    return r;
}

// `count` cards numbered 0, 1, …; with `dirty` each has left-overs in its spare and pad bytes.
QList<CardRecord> manyCards(int count, bool dirty)
{
    QList<CardRecord> records;
    records.reserve(count);
    for (int k = 0; k < count; ++k) {
        // Texts and left-overs repeat every 20 cards, but RecordNo is k itself, so numbers run 0
        // to count − 1 without repeats.
        CardRecord r = renumbered(sample(k % 20), k);
        records.append(dirty ? r : cleared(r));
    }
    return records;
}

// The work file and the new card file a deletion of card `position` must leave.
struct Survivors
{
    QByteArray work;
    QByteArray card;
};

// Walks the records once, skipping `position`. The work file gets each survivor cleared but with
// its old number; the card file gets the same records renumbered 0, 1, … in order. Example: five
// cards, position 2 → the card file holds cards 0, 1, 3, 4 numbered 0, 1, 2, 3.
Survivors survivorsOf(const QList<CardRecord>& records, qint64 position)
{
    Survivors expected;
    qint32 next = 0;
    for (qsizetype k = 0; k < records.size(); ++k) {
        if (k == position)
            continue;
        expected.work += cleared(records[k]).bytes().toByteArray();
        expected.card += renumbered(cleared(records[k]), next++).bytes().toByteArray();
    }
    return expected;
}

// Several buffers of the file layer for each of the two files a deletion writes, and big enough
// that the replaced card file is freed on a worker thread.
constexpr int BigCount = int(6 * fileio::AtomicFile::BufferSize / RecordSize) + 7;

} // namespace

void TestCardDeletion::init()
{
    // Closed before m_dir is replaced, since m_file may still hold cards.kcf in the folder that is
    // about to be removed.
    m_file.close();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestCardDeletion::openCards(const QList<CardRecord>& records)
{
    // Called again on each try of failureAtEveryStepLeavesCardFile, after m_file was closed, so
    // every try starts from the same card file.
    writeFile(path(u"cards.kcf"_s), join(records));
    m_file.bind(path(u"cards.kcf"_s));
    m_file.openExisting();
}

void TestCardDeletion::deleteMiddleCard()
{
    const QList<CardRecord> cards{sample(0), sample(1), sample(2), sample(3), sample(4)};
    openCards(cards);
    m_file.seek(3); // the position before the deletion does not matter

    // Arguments are the position, the record the caller shows for it (checked against the file)
    // and the work file path; the result is the cards left, 5 − 1 = 4.
    QCOMPARE(deleteCardAt(m_file, 2, cards[2], path(u"data.bak"_s)), 4);

    // Survivors keep texts and numbers in the work file; no erased text or left-over survives.
    QCOMPARE(readFile(path(u"data.bak"_s)),
             join({cleared(cards[0]), cleared(cards[1]), cleared(cards[3]), cleared(cards[4])}));
    // Cards after the deleted one move down a place and take that place as their RecordNo: card 3
    // becomes number 2, card 4 number 3.
    const QList<CardRecord> expected{cleared(cards[0]), cleared(cards[1]),
                                     renumbered(cleared(cards[3]), 2),
                                     renumbered(cleared(cards[4]), 3)};
    QCOMPARE(readFile(path(u"cards.kcf"_s)), join(expected));
    // The texts travel with the record: the new third card is still the one named 3.
    QCOMPARE(expected[2].text(CardField::Surname), u"Фамилия3"_s);

    // Open again, read-write, on the new file.
    QVERIFY(m_file.isOpen());
    QVERIFY(!m_file.isReadOnly());
    QCOMPARE(m_file.fileName(), path(u"cards.kcf"_s));
    QCOMPARE(m_file.recordCount(), 4);
    QCOMPARE(m_file.readAt(3), expected[3]);
    // Writing at recordCount() appends, so the reopened file must be writable and sized to the new
    // content: 4 + 1 records.
    m_file.writeAt(4, renumbered(sample(5), 4));
    QCOMPARE(QFileInfo(path(u"cards.kcf"_s)).size(), 5 * RecordSize);
    // No temporary file of the rename is left beside the card file.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

void TestCardDeletion::deleteOnlyCard()
{
    writeFile(path(u"data.bak"_s), join({sample(7), sample(8)})); // emptied by the deletion
    openCards({sample(0)});
    // Deleting the last card returns 0 and leaves both files present but empty; the old contents
    // of data.bak are gone.
    QCOMPARE(deleteCardAt(m_file, 0, sample(0), path(u"data.bak"_s)), 0);
    QCOMPARE(QFileInfo(path(u"cards.kcf"_s)).size(), 0);
    QCOMPARE(QFileInfo(path(u"data.bak"_s)).size(), 0);
    QVERIFY(m_file.isOpen());
    QCOMPARE(m_file.recordCount(), 0);
}

void TestCardDeletion::deleteByPositionWhenNumbersDoNotMatch()
{
    // Two card files joined end to end: numbers 0, 1, 2, 0, 1, 2; and a piece that is no card.
    const QList<CardRecord> cards{sample(0), sample(1), sample(2), sample(0), sample(1), sample(2)};
    // The 100-byte tail is not counted as a card and, by the comparisons below, reaches neither
    // file.
    writeFile(path(u"cards.kcf"_s), join(cards) + QByteArray(100, 'x'));
    m_file.bind(path(u"cards.kcf"_s));
    m_file.openExisting();

    // Position 4 holds a card numbered 1: deletion goes by position and the shown record, not by
    // RecordNo, and 6 cards − 1 leave 5.
    QCOMPARE(deleteCardAt(m_file, 4, cards[4], path(u"data.bak"_s)), 5);
    QList<CardRecord> kept;
    QList<CardRecord> renumberedKept;
    for (int k : {0, 1, 2, 3, 5}) {
        kept.append(cleared(cards[k]));
        // New numbers follow the kept order, 0 to 4, whatever the old RecordNo was.
        renumberedKept.append(renumbered(cleared(cards[k]), qint32(renumberedKept.size())));
    }
    QCOMPARE(readFile(path(u"data.bak"_s)), join(kept));
    QCOMPARE(readFile(path(u"cards.kcf"_s)), join(renumberedKept));
}

void TestCardDeletion::cardNoLongerThereIsRefused_data()
{
    // In each row the card shown does not match what the file holds at the position, so the
    // deletion must refuse before writing anything.
    QTest::addColumn<qint64>("position");
    QTest::addColumn<int>("shown");
    // Position 1 holds card 1, but card 2 is shown.
    QTest::newRow("another card at the place") << qint64(1) << 2;
    // Only positions 0 to 2 exist in a three-card file.
    QTest::newRow("past the end") << qint64(3) << 2;
    // A negative position, as when no card is on view.
    QTest::newRow("no card on view") << qint64(-1) << 0;
}

void TestCardDeletion::cardNoLongerThereIsRefused()
{
    QFETCH(qint64, position);
    QFETCH(int, shown);
    const QList<CardRecord> cards{sample(0), sample(1), sample(2)};
    openCards(cards);
    // Only Changed is accepted; afterwards the card file must be untouched and the work file not
    // even created.
    try {
        deleteCardAt(m_file, position, cards[shown], path(u"data.bak"_s));
        QFAIL("no error");
    } catch (const CardFileError& e) {
        QCOMPARE(e.code(), CardFileError::Code::Changed);
    }
    QCOMPARE(readFile(path(u"cards.kcf"_s)), join(cards));
    QVERIFY(!QFile::exists(path(u"data.bak"_s)));
}

void TestCardDeletion::workFileTakesCardFilePermissionsAndReplacesLinks()
{
    const QList<CardRecord> cards{sample(0), sample(1)};
    openCards(cards);
    // Owner-only permissions on the card file, which the work file and the replaced card file must
    // not widen.
    QVERIFY(QFile::setPermissions(path(u"cards.kcf"_s), QFile::ReadOwner | QFile::WriteOwner));
    // A link planted at the work file's name must not lead the deletion to another file.
    writeFile(path(u"victim"_s), "keep me");
    QVERIFY(QFile::link(path(u"victim"_s), path(u"data.bak"_s)));

    deleteCardAt(m_file, 0, cards[0], path(u"data.bak"_s));

    QCOMPARE(readFile(path(u"victim"_s)), QByteArray("keep me"));
    const QFileInfo work(path(u"data.bak"_s));
    QVERIFY(!work.isSymLink());
    const QFile::Permissions others =
        QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
    // Neither the new work file nor the replaced card file may give group or others any access.
    QCOMPARE(work.permissions() & others, QFile::Permissions());
    QCOMPARE(QFileInfo(path(u"cards.kcf"_s)).permissions() & others, QFile::Permissions());
    // The owner can still read the work file back.
    QVERIFY(work.permissions() & QFile::ReadOwner);
    QCOMPARE(readFile(path(u"data.bak"_s)), join({cleared(cards[1])}));
}

void TestCardDeletion::linkedCardFileStaysALink()
{
    QVERIFY(QDir(m_dir->path()).mkdir(u"store"_s));
    const QList<CardRecord> cards{sample(0), sample(1)};
    writeFile(path(u"store/real.kcf"_s), join(cards));
    // cards.kcf is a symbolic link into store/; the deletion must rewrite the target and keep the
    // link in place.
    QVERIFY(QFile::link(path(u"store/real.kcf"_s), path(u"cards.kcf"_s)));
    m_file.bind(path(u"cards.kcf"_s));
    m_file.openExisting();

    deleteCardAt(m_file, 1, cards[1], path(u"data.bak"_s));

    QVERIFY(QFileInfo(path(u"cards.kcf"_s)).isSymLink());
    // Deleting card 1 of two leaves card 0, already numbered 0.
    QCOMPARE(readFile(path(u"store/real.kcf"_s)), join({cleared(cards[0])}));
    m_file.writeAt(1, renumbered(sample(3), 1)); // the reopened file is the link's target
    QCOMPARE(QFileInfo(path(u"store/real.kcf"_s)).size(), 2 * RecordSize);
}

void TestCardDeletion::unwritableWorkFileLeavesCardFile_data()
{
    // Tests may run as root, whom folder permissions do not stop: use paths no one can create.
    QTest::addColumn<QString>("workName");
    // Creating under a missing folder fails whatever the privileges.
    QTest::newRow("missing folder") << u"no/such/folder/data.bak"_s;
    QTest::newRow("parent is a file") << u"cards.kcf/data.bak"_s;
    // The folder made in the test function takes the work file's name.
    QTest::newRow("work file is a folder") << u"folder"_s;
    // A work file at the card file's own path must be refused without harming the cards.
    QTest::newRow("work file is the card file") << u"cards.kcf"_s;
}

void TestCardDeletion::unwritableWorkFileLeavesCardFile()
{
    QFETCH(QString, workName);
    // Made in every row; only the "work file is a folder" row points at it.
    QVERIFY(QDir(m_dir->path()).mkdir(u"folder"_s));
    const QList<CardRecord> cards{sample(0), sample(1), sample(2)};
    openCards(cards);

    try {
        deleteCardAt(m_file, 1, cards[1], path(workName));
        QFAIL("no error");
    } catch (const CardFileError& e) {
        // Whether a row fails at creating or at writing depends on the path, so either code
        // passes; the message must name the work file.
        QVERIFY(e.code() == CardFileError::Code::CreateFailed ||
                e.code() == CardFileError::Code::WriteFailed);
        QVERIFY2(e.message().contains(QDir::toNativeSeparators(path(workName))),
                 qPrintable(e.message()));
    }
    QCOMPARE(readFile(path(u"cards.kcf"_s)), join(cards));
    // The card file stays open and readable after the refusal.
    QVERIFY(m_file.isOpen());
    QCOMPARE(m_file.readAt(2), cards[2]);
}

void TestCardDeletion::readOnlyCardFileIsRefused()
{
    const QList<CardRecord> cards{sample(0), sample(1)};
    writeFile(path(u"cards.kcf"_s), join(cards));
    m_file.bind(path(u"cards.kcf"_s));
    // Read-only open: the deletion must refuse before it creates the work file.
    m_file.openReadOnly();
    try {
        deleteCardAt(m_file, 0, cards[0], path(u"data.bak"_s));
        QFAIL("no error");
    } catch (const CardFileError& e) {
        QCOMPARE(e.code(), CardFileError::Code::WriteFailed);
    }
    QVERIFY(!QFile::exists(path(u"data.bak"_s))); // nothing written at all
    QCOMPARE(readFile(path(u"cards.kcf"_s)), join(cards));
}

void TestCardDeletion::closedCardFileIsRefused()
{
    // Never bound or opened: NotOpen is reported even with a default record and position 0, and
    // nothing is created.
    CardFile file;
    try {
        deleteCardAt(file, 0, CardRecord(), path(u"data.bak"_s));
        QFAIL("no error");
    } catch (const CardFileError& e) {
        QCOMPARE(e.code(), CardFileError::Code::NotOpen);
    }
    QVERIFY(!QFile::exists(path(u"data.bak"_s)));
}

void TestCardDeletion::survivorsAreWrittenAndVisited_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<bool>("dirty");
    QTest::addColumn<QByteArray>("trailing"); // a piece shorter than a record at the end
    QTest::newRow("first card") << 5 << qint64(0) << true << QByteArray();
    QTest::newRow("middle card") << 5 << qint64(2) << true << QByteArray();
    QTest::newRow("last card") << 5 << qint64(4) << true << QByteArray();
    QTest::newRow("only card") << 1 << qint64(0) << true << QByteArray();
    QTest::newRow("clean records") << 4 << qint64(1) << false << QByteArray();
    // RecordSize − 1 bytes: the longest tail that is still no record.
    QTest::newRow("trailing piece") << 4 << qint64(3) << true << QByteArray(RecordSize - 1, 'z');
    // A position one buffer's worth of records plus 3 in, so the deleted card falls inside the
    // second buffer of the work file.
    QTest::newRow("several buffers, card in the second")
        << BigCount << qint64(fileio::AtomicFile::BufferSize / RecordSize + 3) << true
        << QByteArray("tail");
}

void TestCardDeletion::survivorsAreWrittenAndVisited()
{
    QFETCH(int, count);
    QFETCH(qint64, position);
    QFETCH(bool, dirty);
    QFETCH(QByteArray, trailing);
    const QList<CardRecord> cards = manyCards(count, dirty);
    writeFile(path(u"cards.kcf"_s), join(cards) + trailing);
    // Three records of junk at the work path must be replaced whole, not appended to or partly
    // overwritten.
    writeFile(path(u"data.bak"_s), QByteArray(3 * RecordSize, 'w')); // a former deletion's
    m_file.bind(path(u"cards.kcf"_s));
    m_file.openExisting();

    QList<qint64> positions;
    QByteArray visited;
    // The optional visitor is called with each surviving record's new position and its bytes in
    // the new card file.
    const qint64 left = deleteCardAt(m_file, position, cards[position], path(u"data.bak"_s),
                                     [&](qint64 newPosition, QByteArrayView record) {
                                         positions.append(newPosition);
                                         QCOMPARE_EQ(record.size(), RecordSize);
                                         visited += record;
                                     });

    const Survivors expected = survivorsOf(cards, position);
    QCOMPARE(left, count - 1);
    QCOMPARE(readFile(path(u"data.bak"_s)), expected.work);
    QCOMPARE(readFile(path(u"cards.kcf"_s)), expected.card);
    // The visitor saw the new card file itself: every record at its place, in file order.
    QCOMPARE(visited, expected.card);
    // Expected positions 0 to left − 1 in order, filled by std::iota.
    QList<qint64> places(left);
    std::iota(places.begin(), places.end(), qint64(0));
    QCOMPARE(positions, places);
    // m_file now reads the new file, with one record fewer.
    QCOMPARE(m_file.recordCount(), left);
    // The files replaced leave nothing behind.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             (QStringList{u"cards.kcf"_s, u"data.bak"_s}));
}

void TestCardDeletion::bigFileIsWrittenInLargePiecesWithOneFlush()
{
    const QList<CardRecord> cards = manyCards(BigCount, true);
    openCards(cards);
    // Clears the hooks' counts so that only calls made by this deletion are counted.
    fileio::clearFaults();
    deleteCardAt(m_file, 1, cards[1], path(u"data.bak"_s));

    // Each file goes out in pieces of a whole buffer, the last one excepted; only the card file
    // waits for the disk (a work file this small is not streamed part by part).
    const qint64 size = qint64(BigCount - 1) * RecordSize;
    // Ceiling division: a size of 6.5 buffers needs 7 writes, the last one partial.
    const qint64 piecesPerFile =
        (size + fileio::AtomicFile::BufferSize - 1) / fileio::AtomicFile::BufferSize;
    // Work file and new card file hold the same survivors, so their writes together are twice the
    // pieces of one.
    QCOMPARE(fileio::callCount(Operation::Write), 2 * piecesPerFile);
    QCOMPARE(fileio::callCount(Operation::Flush), 1);
    // One rename for each of the two files replaced.
    QCOMPARE(fileio::callCount(Operation::Rename), 2);
    fileio::clearFaults();
}

void TestCardDeletion::failureAtEveryStepLeavesCardFile_data()
{
    // Each row fails one kind of file call with the given errno; the test function moves the
    // failure from the first such call to later ones.
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<int>("error");
    QTest::newRow("write, disk full") << Operation::Write << ENOSPC;
    QTest::newRow("write, i/o error") << Operation::Write << EIO;
    QTest::newRow("flush") << Operation::Flush << EIO;
    QTest::newRow("rename") << Operation::Rename << EACCES;
    QTest::newRow("close") << Operation::Close << EIO;
}

void TestCardDeletion::failureAtEveryStepLeavesCardFile()
{
    QFETCH(Operation, operation);
    QFETCH(int, error);
    const QList<CardRecord> cards = manyCards(BigCount, true);
    const QByteArray before = join(cards);
    const qint64 position = BigCount / 2;
    const Survivors expected = survivorsOf(cards, position);

    // Try n fails the nth call of the operation. The loop ends on the first try in which the
    // deletion makes fewer than n such calls; that try must succeed.
    for (int n = 1;; ++n) {
        openCards(cards);
        // Removes the previous try's work file so that each try starts without one.
        QFile::remove(path(u"data.bak"_s));
        fileio::clearFaults();
        fileio::failNth(operation, n, error);
        std::optional<CardFileError> failure;
        qint64 visits = 0;
        try {
            deleteCardAt(m_file, position, cards[position], path(u"data.bak"_s),
                         [&](qint64, QByteArrayView) { ++visits; });
        } catch (const CardFileError& e) {
            failure = e;
        }
        // Fewer than n calls of the operation means the planted fault was never hit.
        const bool planted = fileio::callCount(operation) >= n;
        fileio::clearFaults();
        if (!planted) {
            QVERIFY(!failure);
            // A first try with no hit would mean the row never exercised its operation.
            QVERIFY2(n > 1, "the operation was never used");
            break;
        }
        QVERIFY2(failure, "a failed system call was reported as success");
        // The errno of the failed call must reach the error unchanged.
        QCOMPARE(failure->systemError(), error);
        const QString message = failure->message();
        QVERIFY2(message.contains(QDir::toNativeSeparators(path(u"cards.kcf"_s))) ||
                     message.contains(QDir::toNativeSeparators(path(u"data.bak"_s))),
                 qPrintable(message));
        QVERIFY(visits < BigCount);

        // Whatever step failed, the card file's bytes are those from before.
        QCOMPARE(readFile(path(u"cards.kcf"_s)), before);
        // The work file is either not there or whole; no temporary file is left behind.
        const QStringList names =
            QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        QVERIFY2(names == QStringList{u"cards.kcf"_s} ||
                     names == (QStringList{u"cards.kcf"_s, u"data.bak"_s}),
                 qPrintable(names.join(u", "_s)));
        // A work file that is left must hold all the survivors, not part of them.
        if (names.size() == 2)
            QCOMPARE(readFile(path(u"data.bak"_s)), expected.work);
        // The old file is still the one held open, for reading and writing.
        QVERIFY(m_file.isOpen() && !m_file.isReadOnly());
        // Reading the last of the BigCount records through m_file shows it still holds the old
        // file.
        QCOMPARE(m_file.readAt(BigCount - 1), cards.last());
        // Closed so that openCards can rewrite and reopen the card file on the next try.
        m_file.close();
    }
}

void TestCardDeletion::workFileThatCannotReachTheDiskLeavesCardFile()
{
    // Large enough for the work file to go to the disk part by part while it is written.
    const int count = int(2 * fileio::AtomicFile::StreamWindow / RecordSize) + 100;
    const QList<CardRecord> cards = manyCards(count, false);
    const QByteArray before = join(cards);
    openCards(cards);
    fileio::clearFaults();
    // With a work file this large, its first flush happens while it is streamed to disk, before
    // the card file is touched; the message must name the work file.
    fileio::failNth(Operation::Flush, 1, EIO);
    std::optional<CardFileError> failure;
    try {
        deleteCardAt(m_file, 1, cards[1], path(u"data.bak"_s));
    } catch (const CardFileError& e) {
        failure = e;
    }
    fileio::clearFaults();
    QVERIFY2(failure, "a work file that did not reach the disk was reported as written");
    QCOMPARE(failure->systemError(), EIO);
    QVERIFY2(failure->message().contains(QDir::toNativeSeparators(path(u"data.bak"_s))),
             qPrintable(failure->message()));
    QCOMPARE(readFile(path(u"cards.kcf"_s)), before);
    // No work file and no temporary file remain beside the card file.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{u"cards.kcf"_s});
    QVERIFY(m_file.isOpen() && !m_file.isReadOnly());
}

// Runs the slots without a GUI application; the moc include supplies the meta-object for the
// Q_OBJECT class defined in this file.
QTEST_GUILESS_MAIN(TestCardDeletion)
#include "test_carddeletion.moc"
