/*
 * Tests CardFile, a file of fixed-size card records that is bound to a path, then opened
 * read-write or read-only or created empty. It is read and written by position or sequentially
 * from a current position. Sample files come from sampleBytes, written into a fresh temporary
 * folder per test, and errorOf turns a thrown CardFileError into its code so each failure case is
 * a single comparison. The cases cover tails shorter than a record, refusals on closed, unbound or
 * read-only files, and an early stop of forEachRecord.
 */
#include "store/cardfile.h"
#include "tests/permissionchecks.h"
#include "tests/testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <functional>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using cardformat::RecordSize;

// init resets only the temporary folder; each slot makes its own CardFile.
class TestCardFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void emptyFile();
    void trailingPieceIsNoCard_data();
    void trailingPieceIsNoCard();
    void readNextOnTrailingPieceMovesToEnd();
    void openExistingOnMissingFileFails();
    void openExistingOnDirectoryFails();
    void openExistingOnUnwritableFileFails();
    void createEmptiesExistingFile();
    void createInMissingFolderFails();
    void closedFileThrowsNotOpen_data();
    void closedFileThrowsNotOpen();
    void bindGivesUpOpenFile();
    void negativeSeekFails();
    void writeAndReadBack();
    void writeAtPastEndIsRefused();
    void readOnlyFileReadsButRefusesWrites();
    void recordNoIsReadAsStored();
    void forEachRecordStopsEarly();

private:
    // Full path of `name` in the current test's temporary folder, which init makes.
    QString path(const QString& name) const { return m_dir->filePath(name); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

namespace {

// Record k of the sample files: RecordNo k, a surname naming it, bytes that differ per record.
CardRecord sample(qint32 k)
{
    CardRecord r;
    r.setText(CardField::Surname, u"Фамилия%1"_s.arg(k));
    // A comment of k % 200 letters makes records differ beyond the surname; it repeats after 200,
    // so records 0 and 200 share it.
    r.setText(CardField::Comments, QString(k % 200, u'к'));
    r.setRecordNo(k);
    return r;
}

QByteArray sampleBytes(int count, int extra = 0)
{
    QByteArray bytes;
    for (int k = 0; k < count; ++k)
        bytes += sample(k).bytes().toByteArray();
    // `extra` bytes of 0x55 after the whole records make a trailing piece when shorter than a
    // record.
    return bytes + QByteArray(extra, '\x55');
}

using testfiles::readFile;
using testfiles::writeFile;

// The code of the CardFileError that `op` throws, or a null optional when it throws none.
std::optional<CardFileError::Code> errorOf(const std::function<void()>& op)
{
    try {
        op();
    } catch (const CardFileError& e) {
        return e.code();
    }
    return std::nullopt;
}

} // namespace

// Lets QTest data columns hold std::function<void(CardFile&)>, as closedFileThrowsNotOpen_data
// needs.
Q_DECLARE_METATYPE(std::function<void(CardFile&)>)

void TestCardFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestCardFile::emptyFile()
{
    writeFile(path(u"empty.kcf"_s), {});
    CardFile file;
    file.bind(path(u"empty.kcf"_s));
    file.openExisting();
    QVERIFY(file.isOpen());
    QVERIFY(!file.isReadOnly());
    QCOMPARE(file.recordCount(), 0);
    // Reading position 0 of an empty file is a read failure, not a seek failure.
    QCOMPARE(errorOf([&] { file.readAt(0); }), CardFileError::Code::ReadFailed);
}

void TestCardFile::trailingPieceIsNoCard_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("extra");
    QTest::newRow("0 + 100") << 0 << 100;
    QTest::newRow("3 + 0") << 3 << 0;
    QTest::newRow("3 + 100") << 3 << 100;
    QTest::newRow("600 + 735") << 600 << 735;
}

void TestCardFile::trailingPieceIsNoCard()
{
    QFETCH(int, records);
    QFETCH(int, extra);
    writeFile(path(u"cards.kcf"_s), sampleBytes(records, extra));
    CardFile file;
    file.bind(path(u"cards.kcf"_s));
    file.openExisting();
    // recordCount counts whole records only: 3 records + 100 bytes give 3.
    QCOMPARE(file.recordCount(), records);

    QList<qint64> visited;
    file.forEachRecord([&](qint64 index, const CardRecord& r) {
        visited.append(index);
        // The walk continues while records match the samples, so a bad record would stop it early
        // and shorten the visited list.
        return r == sample(static_cast<qint32>(index));
    });
    QCOMPARE(visited.size(), records);
    for (int k = 0; k < records; ++k)
        QCOMPARE(visited[k], k);
}

void TestCardFile::readNextOnTrailingPieceMovesToEnd()
{
    writeFile(path(u"cards.kcf"_s), sampleBytes(2, 100));
    CardFile file;
    file.bind(path(u"cards.kcf"_s));
    file.openExisting();
    // Read on until a read fails: the short piece is no card, and a read after it finds the end.
    int read = 0;
    std::optional<CardFileError::Code> failure;
    // At most four tries: two cards, the failing piece and one spare.
    for (int tries = 0; tries < 4 && !failure; ++tries) {
        failure = errorOf([&] { QCOMPARE(file.readNext(), sample(read)); });
        if (!failure)
            ++read;
    }
    QCOMPARE(read, 2);
    QCOMPARE(failure, CardFileError::Code::ReadFailed);
    // After the failed read of the short piece the position is at the end, so the next read
    // reports 0 bytes read.
    try {
        file.readNext();
        QFAIL("a read after the short piece gave a card");
    } catch (const CardFileError& error) {
        QVERIFY2(error.message().contains(QStringLiteral("прочитано 0")),
                 qPrintable(error.message()));
    }
}

void TestCardFile::openExistingOnMissingFileFails()
{
    CardFile file;
    file.bind(path(u"missing.kcf"_s));
    try {
        file.openExisting();
        QFAIL("no error");
    } catch (const CardFileError& e) {
        QCOMPARE(e.code(), CardFileError::Code::OpenFailed);
        const QString name = QDir::toNativeSeparators(path(u"missing.kcf"_s));
        // The message starts with the open-failed wording and the path in native separators.
        QVERIFY2(e.message().startsWith(u"Не удалось открыть файл \"%1\": "_s.arg(name)),
                 qPrintable(e.message()));
        // what() carries the same message as UTF-8.
        QCOMPARE(QString::fromUtf8(e.what()), e.message());
    }
    QVERIFY(!file.isOpen());
    // Neither openExisting nor openReadOnly may create the missing file.
    QVERIFY(!QFile::exists(path(u"missing.kcf"_s)));
    QCOMPARE(errorOf([&] { file.openReadOnly(); }), CardFileError::Code::OpenFailed);
    QVERIFY(!QFile::exists(path(u"missing.kcf"_s)));
}

void TestCardFile::openExistingOnDirectoryFails()
{
    QVERIFY(QDir(m_dir->path()).mkdir(u"folder.kcf"_s));
    CardFile file;
    file.bind(path(u"folder.kcf"_s));
    // Said as what it is: not a card file.
    QCOMPARE(errorOf([&] { file.openExisting(); }), CardFileError::Code::NotRegular);
    // create refuses a folder too, rather than trying to empty it.
    QCOMPARE(errorOf([&] { file.create(); }), CardFileError::Code::NotRegular);
}

void TestCardFile::openExistingOnUnwritableFileFails()
{
    const PermissionChecks checks;
    // When the process can pass over file permissions, as the skip message says, the refusal
    // cannot happen, so the test is skipped.
    if (!checks.active())
        QSKIP("the capabilities that pass over file permissions could not be set aside");
    writeFile(path(u"cards.kcf"_s), sampleBytes(1));
    QFile::setPermissions(path(u"cards.kcf"_s), QFile::ReadOwner);
    CardFile file;
    file.bind(path(u"cards.kcf"_s));
    QCOMPARE(errorOf([&] { file.openExisting(); }), CardFileError::Code::OpenFailed);
    file.openReadOnly(); // the start-up fallback
    QCOMPARE(file.readAt(0), sample(0));
}

void TestCardFile::createEmptiesExistingFile()
{
    writeFile(path(u"cards.kcf"_s), sampleBytes(3));
    CardFile file;
    file.bind(path(u"cards.kcf"_s));
    // create truncates an existing file to zero records and leaves it open for writing.
    file.create();
    QCOMPARE(QFileInfo(path(u"cards.kcf"_s)).size(), 0);
    QCOMPARE(file.recordCount(), 0);
    file.writeNext(sample(0));
    QCOMPARE(readFile(path(u"cards.kcf"_s)), sampleBytes(1)); // handed over at once
    file.create(); // on the open file: closed, then emptied
    QCOMPARE(QFileInfo(path(u"cards.kcf"_s)).size(), 0);
}

void TestCardFile::createInMissingFolderFails()
{
    CardFile file;
    file.bind(path(u"no/such/cards.kcf"_s));
    // CreateFailed, and the file stays closed.
    QCOMPARE(errorOf([&] { file.create(); }), CardFileError::Code::CreateFailed);
    QVERIFY(!file.isOpen());
}

void TestCardFile::closedFileThrowsNotOpen_data()
{
    using Op = std::function<void(CardFile&)>;
    QTest::addColumn<Op>("op");
    QTest::addColumn<bool>("bound"); // bound and once opened, then closed
    // Each operation gets two rows: never bound, and bound, opened, then closed.
    const QList<std::pair<const char*, Op>> ops{
        {"recordCount", [](CardFile& f) { f.recordCount(); }},
        {"seek", [](CardFile& f) { f.seek(0); }},
        {"readNext", [](CardFile& f) { f.readNext(); }},
        {"writeNext", [](CardFile& f) { f.writeNext(CardRecord()); }},
        {"readAt", [](CardFile& f) { f.readAt(0); }},
        {"writeAt", [](CardFile& f) { f.writeAt(0, CardRecord()); }},
        {"forEachRecord", [](CardFile& f) { f.forEachRecord([](qint64, auto&) { return true; }); }},
    };
    for (const auto& [name, op] : ops) {
        QTest::addRow("unbound %s", name) << op << false;
        QTest::addRow("closed %s", name) << op << true;
    }
}

void TestCardFile::closedFileThrowsNotOpen()
{
    QFETCH(std::function<void(CardFile&)>, op);
    QFETCH(bool, bound);
    writeFile(path(u"cards.kcf"_s), sampleBytes(2));
    CardFile file;
    if (bound) {
        file.bind(path(u"cards.kcf"_s));
        file.openExisting();
        file.close();
    }
    QVERIFY(!file.isOpen());
    // Every operation on a file not open reports NotOpen, whether or not it was ever bound.
    QCOMPARE(errorOf([&] { op(file); }), CardFileError::Code::NotOpen);
    // The failed call must not have written anything.
    QCOMPARE(readFile(path(u"cards.kcf"_s)), sampleBytes(2));
}

void TestCardFile::bindGivesUpOpenFile()
{
    writeFile(path(u"cards.kcf"_s), sampleBytes(2));
    CardFile file;
    file.bind(path(u"cards.kcf"_s));
    file.openExisting();
    // Binding a new path closes the open file, even though other.kcf does not exist.
    file.bind(path(u"other.kcf"_s));
    QVERIFY(!file.isOpen());
    QCOMPARE(file.fileName(), path(u"other.kcf"_s));
    QCOMPARE(errorOf([&] { file.recordCount(); }), CardFileError::Code::NotOpen);
}

void TestCardFile::negativeSeekFails()
{
    writeFile(path(u"cards.kcf"_s), sampleBytes(2));
    CardFile file;
    file.bind(path(u"cards.kcf"_s));
    file.openExisting();
    // Negative positions fail at seeking, for plain seek and for both positioned calls.
    QCOMPARE(errorOf([&] { file.seek(-1); }), CardFileError::Code::SeekFailed);
    QCOMPARE(errorOf([&] { file.readAt(-1); }), CardFileError::Code::SeekFailed);
    QCOMPARE(errorOf([&] { file.writeAt(-1, CardRecord()); }), CardFileError::Code::SeekFailed);
    file.seek(5); // past the end: no check against the record count
    QCOMPARE(errorOf([&] { file.readNext(); }), CardFileError::Code::ReadFailed);
}

void TestCardFile::writeAndReadBack()
{
    writeFile(path(u"cards.kcf"_s), sampleBytes(3));
    CardFile file;
    file.bind(path(u"cards.kcf"_s));
    file.openExisting();
    file.writeAt(1, sample(41)); // in place
    file.writeAt(3, sample(3));  // appended at recordCount()
    QCOMPARE(file.recordCount(), 4);
    QCOMPARE(file.readAt(1), sample(41));
    // readAt(1) leaves the current position after record 1, so readNext continues with record 2.
    QCOMPARE(file.readNext(), sample(2));
    QCOMPARE(file.readNext(), sample(3));
    QCOMPARE(errorOf([&] { file.readNext(); }), CardFileError::Code::ReadFailed);

    QByteArray expected = sampleBytes(4);
    expected.replace(RecordSize, RecordSize, sample(41).bytes().toByteArray());
    QCOMPARE(readFile(path(u"cards.kcf"_s)), expected);
}

void TestCardFile::writeAtPastEndIsRefused()
{
    writeFile(path(u"cards.kcf"_s), sampleBytes(2, 100));
    CardFile file;
    file.bind(path(u"cards.kcf"_s));
    file.openExisting();
    // Position 3 would leave a gap after the two whole records, since the trailing piece does not
    // count; it is refused and nothing is written.
    QCOMPARE(errorOf([&] { file.writeAt(3, sample(3)); }), CardFileError::Code::PastEnd);
    QCOMPARE(readFile(path(u"cards.kcf"_s)), sampleBytes(2, 100));
    file.writeAt(2, sample(2)); // over the trailing piece: no gap
    // Record 2 covered the whole 100-byte piece, so the file is exactly three records.
    QCOMPARE(readFile(path(u"cards.kcf"_s)), sampleBytes(3));
}

void TestCardFile::readOnlyFileReadsButRefusesWrites()
{
    writeFile(path(u"cards.kcf"_s), sampleBytes(2));
    // Read permission for owner and group only, so a read-only open is needed.
    QFile::setPermissions(path(u"cards.kcf"_s), QFile::ReadOwner | QFile::ReadGroup);
    CardFile file;
    file.bind(path(u"cards.kcf"_s));
    file.openReadOnly();
    QVERIFY(file.isOpen());
    QVERIFY(file.isReadOnly());
    QCOMPARE(file.recordCount(), 2);
    QCOMPARE(file.readAt(1), sample(1));
    file.seek(0);
    QCOMPARE(errorOf([&] { file.writeNext(sample(9)); }), CardFileError::Code::WriteFailed);
    QCOMPARE(errorOf([&] { file.writeAt(2, sample(2)); }), CardFileError::Code::WriteFailed);
    QCOMPARE(readFile(path(u"cards.kcf"_s)), sampleBytes(2));
    // Gives the owner write permission back once the checks are done.
    QFile::setPermissions(path(u"cards.kcf"_s), QFile::ReadOwner | QFile::WriteOwner);
}

void TestCardFile::recordNoIsReadAsStored()
{
    CardRecord odd = sample(0);
    // RecordNo 17 stored at position 1: readAt returns the stored number, not the position.
    odd.setRecordNo(17);
    writeFile(path(u"cards.kcf"_s), sampleBytes(1) + odd.bytes().toByteArray());
    CardFile file;
    file.bind(path(u"cards.kcf"_s));
    file.openExisting();
    QCOMPARE(file.readAt(1).recordNo(), 17);
}

void TestCardFile::forEachRecordStopsEarly()
{
    writeFile(path(u"cards.kcf"_s), sampleBytes(700));
    CardFile file;
    file.bind(path(u"cards.kcf"_s));
    file.openExisting();
    qint64 last = -1;
    file.forEachRecord([&](qint64 index, const CardRecord&) {
        last = index;
        // The callback first returns false at index 300, and that call must be the last one made.
        return index < 300; // past the first block of reads
    });
    QCOMPARE(last, 300);
}

QTEST_GUILESS_MAIN(TestCardFile)
#include "test_cardfile.moc"
