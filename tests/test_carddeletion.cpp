#include "store/carddeletion.h"
#include "store/cardfile.h"
#include "tests/testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using cardformat::RecordSize;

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

private:
    QString path(const QString& name) const { return m_dir->filePath(name); }
    // Writes `records` to cards.kcf and opens it in m_file.
    void openCards(const QList<CardRecord>& records);

    std::unique_ptr<QTemporaryDir> m_dir;
    CardFile m_file;
};

namespace {

// Card k: RecordNo k, texts naming it, and left-overs in spare and pad bytes that must survive.
CardRecord sample(qint32 k)
{
    QByteArray bytes(RecordSize, char('a' + k));
    CardRecord r = CardRecord::fromBytes(bytes);
    r.setText(CardField::Surname, u"Фамилия%1"_s.arg(k));
    r.setText(CardField::GivenNames, u"Имя %1"_s.arg(k));
    bytes = r.bytes().toByteArray();
    bytes[cardformat::layout(CardField::Surname).offset + 30] = char(0xF0 + k); // spare byte
    r = CardRecord::fromBytes(bytes);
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
    r.clearSpareBytes();
    return r;
}

CardRecord renumbered(CardRecord r, qint32 recordNo)
{
    r.setRecordNo(recordNo);
    return r;
}

} // namespace

void TestCardDeletion::init()
{
    m_file.close();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestCardDeletion::openCards(const QList<CardRecord>& records)
{
    writeFile(path(u"cards.kcf"_s), join(records));
    m_file.bind(path(u"cards.kcf"_s));
    m_file.openExisting();
}

void TestCardDeletion::deleteMiddleCard()
{
    const QList<CardRecord> cards{sample(0), sample(1), sample(2), sample(3), sample(4)};
    openCards(cards);
    m_file.seek(3); // the position before the deletion does not matter

    QCOMPARE(deleteCardAt(m_file, 2, cards[2], path(u"data.bak"_s)), 4);

    // Survivors keep texts and numbers in the work file; no erased text or left-over survives.
    QCOMPARE(readFile(path(u"data.bak"_s)),
             join({cleared(cards[0]), cleared(cards[1]), cleared(cards[3]), cleared(cards[4])}));
    const QList<CardRecord> expected{cleared(cards[0]), cleared(cards[1]),
                                     renumbered(cleared(cards[3]), 2),
                                     renumbered(cleared(cards[4]), 3)};
    QCOMPARE(readFile(path(u"cards.kcf"_s)), join(expected));
    QCOMPARE(expected[2].text(CardField::Surname), u"Фамилия3"_s);

    // Open again, read-write, on the new file.
    QVERIFY(m_file.isOpen());
    QVERIFY(!m_file.isReadOnly());
    QCOMPARE(m_file.fileName(), path(u"cards.kcf"_s));
    QCOMPARE(m_file.recordCount(), 4);
    QCOMPARE(m_file.readAt(3), expected[3]);
    m_file.writeAt(4, renumbered(sample(5), 4));
    QCOMPARE(QFileInfo(path(u"cards.kcf"_s)).size(), 5 * RecordSize);
    // No temporary file of the rename is left beside the card file.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

void TestCardDeletion::deleteOnlyCard()
{
    writeFile(path(u"data.bak"_s), join({sample(7), sample(8)})); // emptied by the deletion
    openCards({sample(0)});
    QCOMPARE(deleteCardAt(m_file, 0, sample(0), path(u"data.bak"_s)), 0);
    QCOMPARE(QFileInfo(path(u"cards.kcf"_s)).size(), 0);
    QCOMPARE(QFileInfo(path(u"data.bak"_s)).size(), 0);
    QVERIFY(m_file.isOpen());
    QCOMPARE(m_file.recordCount(), 0);
    QVERIFY(m_file.atEnd());
}

void TestCardDeletion::deleteByPositionWhenNumbersDoNotMatch()
{
    // Two card files joined end to end: numbers 0, 1, 2, 0, 1, 2; and a piece that is no card.
    const QList<CardRecord> cards{sample(0), sample(1), sample(2), sample(0), sample(1), sample(2)};
    writeFile(path(u"cards.kcf"_s), join(cards) + QByteArray(100, 'x'));
    m_file.bind(path(u"cards.kcf"_s));
    m_file.openExisting();

    QCOMPARE(deleteCardAt(m_file, 4, cards[4], path(u"data.bak"_s)), 5);
    QList<CardRecord> kept;
    QList<CardRecord> renumberedKept;
    for (int k : {0, 1, 2, 3, 5}) {
        kept.append(cleared(cards[k]));
        renumberedKept.append(renumbered(cleared(cards[k]), qint32(renumberedKept.size())));
    }
    QCOMPARE(readFile(path(u"data.bak"_s)), join(kept));
    QCOMPARE(readFile(path(u"cards.kcf"_s)), join(renumberedKept));
}

void TestCardDeletion::cardNoLongerThereIsRefused_data()
{
    QTest::addColumn<qint64>("position");
    QTest::addColumn<int>("shown");
    QTest::newRow("another card at the place") << qint64(1) << 2;
    QTest::newRow("past the end") << qint64(3) << 2;
    QTest::newRow("no card on view") << qint64(-1) << 0;
}

void TestCardDeletion::cardNoLongerThereIsRefused()
{
    QFETCH(qint64, position);
    QFETCH(int, shown);
    const QList<CardRecord> cards{sample(0), sample(1), sample(2)};
    openCards(cards);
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
    QCOMPARE(work.permissions() & others, QFile::Permissions());
    QCOMPARE(QFileInfo(path(u"cards.kcf"_s)).permissions() & others, QFile::Permissions());
    QVERIFY(work.permissions() & QFile::ReadOwner);
    QCOMPARE(readFile(path(u"data.bak"_s)), join({cleared(cards[1])}));
}

void TestCardDeletion::linkedCardFileStaysALink()
{
    QVERIFY(QDir(m_dir->path()).mkdir(u"store"_s));
    const QList<CardRecord> cards{sample(0), sample(1)};
    writeFile(path(u"store/real.kcf"_s), join(cards));
    QVERIFY(QFile::link(path(u"store/real.kcf"_s), path(u"cards.kcf"_s)));
    m_file.bind(path(u"cards.kcf"_s));
    m_file.openExisting();

    deleteCardAt(m_file, 1, cards[1], path(u"data.bak"_s));

    QVERIFY(QFileInfo(path(u"cards.kcf"_s)).isSymLink());
    QCOMPARE(readFile(path(u"store/real.kcf"_s)), join({cleared(cards[0])}));
    m_file.writeAt(1, renumbered(sample(3), 1)); // the reopened file is the link's target
    QCOMPARE(QFileInfo(path(u"store/real.kcf"_s)).size(), 2 * RecordSize);
}

void TestCardDeletion::unwritableWorkFileLeavesCardFile_data()
{
    // Tests may run as root, whom folder permissions do not stop: use paths no one can create.
    QTest::addColumn<QString>("workName");
    QTest::newRow("missing folder") << u"no/such/folder/data.bak"_s;
    QTest::newRow("parent is a file") << u"cards.kcf/data.bak"_s;
    QTest::newRow("work file is a folder") << u"folder"_s;
    QTest::newRow("work file is the card file") << u"cards.kcf"_s;
}

void TestCardDeletion::unwritableWorkFileLeavesCardFile()
{
    QFETCH(QString, workName);
    QVERIFY(QDir(m_dir->path()).mkdir(u"folder"_s));
    const QList<CardRecord> cards{sample(0), sample(1), sample(2)};
    openCards(cards);

    try {
        deleteCardAt(m_file, 1, cards[1], path(workName));
        QFAIL("no error");
    } catch (const CardFileError& e) {
        QVERIFY(e.code() == CardFileError::Code::CreateFailed ||
                e.code() == CardFileError::Code::WriteFailed);
        QVERIFY2(e.message().contains(QDir::toNativeSeparators(path(workName))),
                 qPrintable(e.message()));
    }
    QCOMPARE(readFile(path(u"cards.kcf"_s)), join(cards));
    QVERIFY(m_file.isOpen());
    QCOMPARE(m_file.readAt(2), cards[2]);
}

void TestCardDeletion::readOnlyCardFileIsRefused()
{
    const QList<CardRecord> cards{sample(0), sample(1)};
    writeFile(path(u"cards.kcf"_s), join(cards));
    m_file.bind(path(u"cards.kcf"_s));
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
    CardFile file;
    try {
        deleteCardAt(file, 0, CardRecord(), path(u"data.bak"_s));
        QFAIL("no error");
    } catch (const CardFileError& e) {
        QCOMPARE(e.code(), CardFileError::Code::NotOpen);
    }
    QVERIFY(!QFile::exists(path(u"data.bak"_s)));
}

QTEST_GUILESS_MAIN(TestCardDeletion)
#include "test_carddeletion.moc"
