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
    void deleteEveryCardCarryingTheNumber();
    void deleteUnknownNumberKeepsAll();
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

    QCOMPARE(deleteCardsNumbered(m_file, 2, path(u"data.bak"_s)), 4);

    QCOMPARE(readFile(path(u"data.bak"_s)), join({cards[0], cards[1], cards[3], cards[4]}));
    const QList<CardRecord> expected{cards[0], cards[1], renumbered(cards[3], 2),
                                     renumbered(cards[4], 3)};
    QCOMPARE(readFile(path(u"cards.kcf"_s)), join(expected));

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
    QCOMPARE(deleteCardsNumbered(m_file, 0, path(u"data.bak"_s)), 0);
    QCOMPARE(QFileInfo(path(u"cards.kcf"_s)).size(), 0);
    QCOMPARE(QFileInfo(path(u"data.bak"_s)).size(), 0);
    QVERIFY(m_file.isOpen());
    QCOMPARE(m_file.recordCount(), 0);
    QVERIFY(m_file.atEnd());
}

void TestCardDeletion::deleteEveryCardCarryingTheNumber()
{
    // Numbers that no longer match positions, and a trailing piece that is no card.
    const QList<CardRecord> cards{renumbered(sample(0), 5), sample(1), renumbered(sample(2), 5)};
    writeFile(path(u"cards.kcf"_s), join(cards) + QByteArray(100, 'x'));
    m_file.bind(path(u"cards.kcf"_s));
    m_file.openExisting();

    QCOMPARE(deleteCardsNumbered(m_file, 5, path(u"data.bak"_s)), 1);
    QCOMPARE(readFile(path(u"data.bak"_s)), join({cards[1]}));
    QCOMPARE(readFile(path(u"cards.kcf"_s)), join({renumbered(cards[1], 0)}));
}

void TestCardDeletion::deleteUnknownNumberKeepsAll()
{
    const QList<CardRecord> cards{sample(0), sample(1)};
    openCards(cards);
    QCOMPARE(deleteCardsNumbered(m_file, 9, path(u"data.bak"_s)), 2);
    QCOMPARE(readFile(path(u"cards.kcf"_s)), join(cards));
    QCOMPARE(readFile(path(u"data.bak"_s)), join(cards));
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
        deleteCardsNumbered(m_file, 1, path(workName));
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
        deleteCardsNumbered(m_file, 0, path(u"data.bak"_s));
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
        deleteCardsNumbered(file, 0, path(u"data.bak"_s));
        QFAIL("no error");
    } catch (const CardFileError& e) {
        QCOMPARE(e.code(), CardFileError::Code::NotOpen);
    }
    QVERIFY(!QFile::exists(path(u"data.bak"_s)));
}

QTEST_GUILESS_MAIN(TestCardDeletion)
#include "test_carddeletion.moc"
