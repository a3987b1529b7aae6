// The card file against a full disk, failing writes, other programs and other windows, and
// names that lead to no card file.

#include "interchange/vcardfile.h"
#include "interchange/vcardimport.h"
#include "store/carddeletion.h"
#include "store/cardfile.h"
#include "store/cardfileopening.h"
#include "store/fileio.h"
#include "store/writejournal.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <functional>
#include <memory>
#include <tuple>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using cardformat::RecordSize;
using Code = CardFileError::Code;
using fileio::Operation;

Q_DECLARE_METATYPE(Operation)

class TestCardFileSafety : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void failedWriteLeavesFileAsItWas_data();
    void failedWriteLeavesFileAsItWas();
    void everyFaultLeavesOldOrNewFile_data();
    void everyFaultLeavesOldOrNewFile();
    void replacedFileIsNotWrittenAndReopened();
    void removedFileIsNotWritten();
    void secondWriterIsLockedOut();
    void lockIsGivenUpOnClose();
    void onlyRegularFilesAreCardFiles();
    void fileOfMoreThan2To31RecordsIsRefused();
    void editLandsOnlyOnTheCardThatWasRead();
    void startupOpening();
    void chosenFileOpening();
    void tornWriteIsPutBackAtNextOpening_data();
    void tornWriteIsPutBackAtNextOpening();

private:
    QString path(const QString& name) const { return m_dir->filePath(name); }
    void openCards(int count);

    std::unique_ptr<QTemporaryDir> m_dir;
    CardFile m_file;
};

namespace {

CardRecord sample(qint32 k)
{
    CardRecord r;
    r.setText(CardField::Surname, u"Фамилия%1"_s.arg(k));
    r.setText(CardField::Address, QString(k % 150, u'а'));
    r.setRecordNo(k);
    return r;
}

QByteArray sampleBytes(int count)
{
    QByteArray bytes;
    for (int k = 0; k < count; ++k)
        bytes += sample(k).bytes().toByteArray();
    return bytes;
}

QByteArray readFile(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString& name, const QByteArray& bytes)
{
    QFile f(name);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

VCardContact contact(const QString& surname)
{
    VCardContact c;
    fieldText(c.fields, CardField::Surname) = surname;
    return c;
}

// A failure told as text thrown as the store's error, its errno `error` when the text gives its
// Russian reason.
void failOnMessage(const QString& message, int error)
{
    if (!message.isEmpty())
        throw CardFileError(CardFileError::Code::WriteFailed, message,
                            message.contains(fileio::reason(error)) ? error : 0);
}

// The error `operation` throws, or nothing.
std::optional<CardFileError> errorOf(const std::function<void()>& operation)
{
    try {
        operation();
    } catch (const CardFileError& e) {
        return e;
    }
    return std::nullopt;
}

} // namespace

void TestCardFileSafety::init()
{
    m_file.close();
    fileio::clearFaults();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestCardFileSafety::cleanup()
{
    fileio::clearFaults();
}

void TestCardFileSafety::openCards(int count)
{
    QVERIFY(writeFile(path(u"cards.kcf"_s), sampleBytes(count)));
    m_file.bind(path(u"cards.kcf"_s));
    m_file.openExisting();
}

void TestCardFileSafety::failedWriteLeavesFileAsItWas_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<int>("error");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<QString>("reason");
    QTest::newRow("full disk, append")
        << Operation::Write << ENOSPC << qint64(3) << u"Нет места на диске"_s;
    QTest::newRow("full disk, in place")
        << Operation::Write << ENOSPC << qint64(1) << u"Нет места на диске"_s;
    QTest::newRow("flush fails, append")
        << Operation::Flush << EIO << qint64(3) << u"Ошибка ввода-вывода"_s;
    QTest::newRow("quota, in place")
        << Operation::Write << EDQUOT << qint64(0) << u"Превышена дисковая квота"_s;
}

void TestCardFileSafety::failedWriteLeavesFileAsItWas()
{
    QFETCH(Operation, operation);
    QFETCH(int, error);
    QFETCH(qint64, position);
    QFETCH(QString, reason);
    openCards(3);
    const QByteArray before = readFile(path(u"cards.kcf"_s));

    fileio::failNth(operation, 1, error);
    const auto failure = errorOf([&] { m_file.writeAt(position, sample(9)); });
    QVERIFY(failure);
    QCOMPARE(failure->code(), Code::WriteFailed);
    QCOMPARE(failure->systemError(), error);
    QVERIFY2(failure->message().startsWith(reason), qPrintable(failure->message()));
    QVERIFY2(failure->message().contains(QDir::toNativeSeparators(path(u"cards.kcf"_s))),
             qPrintable(failure->message()));
    QCOMPARE(readFile(path(u"cards.kcf"_s)), before);

    // Nothing is held back to surface with the next write: it lands whole, where it belongs.
    m_file.writeAt(position, sample(7));
    QByteArray after = before;
    after.replace(position * RecordSize, std::min<qint64>(RecordSize, after.size()),
                  sample(7).bytes().toByteArray());
    if (position == 3)
        after = before + sample(7).bytes().toByteArray();
    QCOMPARE(readFile(path(u"cards.kcf"_s)), after);
}

void TestCardFileSafety::everyFaultLeavesOldOrNewFile_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<int>("error");
    for (const QString& command : {u"append"_s, u"edit"_s, u"delete"_s}) {
        for (const auto& [operation, name] :
             {std::pair{Operation::Write, "write"}, std::pair{Operation::Flush, "flush"},
              std::pair{Operation::Rename, "rename"}, std::pair{Operation::Close, "close"}}) {
            for (const int error : {ENOSPC, EACCES, EIO}) {
                QTest::addRow("%s, %s, errno %d", qPrintable(command), name, error)
                    << command << operation << error;
            }
        }
    }
    // The vCard export rewrites its own file, the import the card file: one errno each.
    for (const QString& command : {u"vCard export"_s, u"vCard import"_s}) {
        for (const auto& [operation, name, error] :
             {std::tuple{Operation::Write, "write", ENOSPC},
              std::tuple{Operation::Flush, "flush", EIO},
              std::tuple{Operation::Rename, "rename", EACCES},
              std::tuple{Operation::Close, "close", EIO}}) {
            QTest::addRow("%s, %s, errno %d", qPrintable(command), name, error)
                << command << operation << error;
        }
    }
}

void TestCardFileSafety::everyFaultLeavesOldOrNewFile()
{
    QFETCH(QString, command);
    QFETCH(Operation, operation);
    QFETCH(int, error);
    // Enough cards that a deletion writes each file in more than one piece.
    constexpr int Count = 2000;
    const auto run = [&] {
        if (command == u"append"_s)
            m_file.writeAt(Count, sample(Count));
        else if (command == u"edit"_s)
            m_file.replaceAt(5, sample(5), sample(1000));
        else if (command == u"vCard export"_s)
            failOnMessage(exportCardFileToVCard(path(u"out.vcf"_s), m_file), error);
        else if (command == u"vCard import"_s)
            importContacts(m_file, QList<VCardContact>{contact(u"Новая"_s), contact(u"Вторая"_s)});
        else
            deleteCardAt(m_file, 5, sample(5), path(u"data.bak"_s));
    };
    // The file the command rewrites; an export's file is there before it, as the user's.
    const QString target = path(command == u"vCard export"_s ? u"out.vcf"_s : u"cards.kcf"_s);
    const auto prepare = [&] {
        if (command == u"vCard export"_s)
            QVERIFY(writeFile(target, "BEGIN:VCARD\r\nN:Прежний\r\nEND:VCARD\r\n"));
        openCards(Count);
    };
    // The files the command leaves when nothing fails.
    prepare();
    run();
    const QByteArray newFile = readFile(target);
    const QByteArray newWork = readFile(path(u"data.bak"_s));
    QFile::remove(path(u"data.bak"_s));

    for (int n = 1;; ++n) {
        prepare();
        const QByteArray oldFile = readFile(target);
        fileio::clearFaults();
        fileio::failNth(operation, n, error);
        const auto failure = errorOf(run);
        const bool planted = fileio::callCount(operation) >= n;
        fileio::clearFaults();
        if (!planted) {
            QVERIFY(!failure);
            break;
        }
        QVERIFY2(failure, "a failed system call was reported as success");
        QCOMPARE(failure->systemError(), error);
        const QByteArray now = readFile(target);
        QVERIFY2(now == oldFile || now == newFile, qPrintable(failure->message()));
        const QByteArray work = readFile(path(u"data.bak"_s));
        QVERIFY(work.isEmpty() || work == newWork);
        // Nothing but the card file and the work file is left in the folder.
        QVERIFY(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).size() <= 2);
        // The file goes on working: the same command succeeds now.
        m_file.bind(path(u"cards.kcf"_s));
        m_file.openExisting();
        if (now == oldFile) {
            run();
            QCOMPARE(readFile(target), newFile);
        }
        m_file.close();
        QFile::remove(path(u"data.bak"_s));
    }
}

void TestCardFileSafety::replacedFileIsNotWrittenAndReopened()
{
    openCards(3);
    // Another program writes a new version beside the file and renames it over.
    QVERIFY(writeFile(path(u"new.kcf"_s), sampleBytes(5)));
    QVERIFY(::rename(qPrintable(path(u"new.kcf"_s)), qPrintable(path(u"cards.kcf"_s))) == 0);

    const auto failure = errorOf([&] { m_file.writeAt(3, sample(9)); });
    QVERIFY(failure);
    QCOMPARE(failure->code(), Code::Replaced);
    QVERIFY(failure->message().contains(QDir::toNativeSeparators(path(u"cards.kcf"_s))));
    QCOMPARE(readFile(path(u"cards.kcf"_s)), sampleBytes(5));
    // Taken up by its name: the next write goes to the file everyone sees.
    QCOMPARE(m_file.recordCount(), 5);
    m_file.writeAt(5, sample(5));
    QCOMPARE(readFile(path(u"cards.kcf"_s)), sampleBytes(6));

    // A deletion notices it too, before it writes anything.
    QVERIFY(writeFile(path(u"new.kcf"_s), sampleBytes(2)));
    QVERIFY(::rename(qPrintable(path(u"new.kcf"_s)), qPrintable(path(u"cards.kcf"_s))) == 0);
    QCOMPARE(errorOf([&] { deleteCardAt(m_file, 0, sample(0), path(u"data.bak"_s)); })->code(),
             Code::Replaced);
    QCOMPARE(readFile(path(u"cards.kcf"_s)), sampleBytes(2));
    QVERIFY(!QFile::exists(path(u"data.bak"_s)));
}

void TestCardFileSafety::removedFileIsNotWritten()
{
    openCards(2);
    QVERIFY(QFile::remove(path(u"cards.kcf"_s)));
    QCOMPARE(errorOf([&] { m_file.writeAt(2, sample(2)); })->code(), Code::Replaced);
    QVERIFY(!QFile::exists(path(u"cards.kcf"_s)));
    QVERIFY(!m_file.isOpen());
}

void TestCardFileSafety::secondWriterIsLockedOut()
{
    openCards(2);
    CardFile second;
    second.bind(path(u"cards.kcf"_s));
    QCOMPARE(errorOf([&] { second.openExisting(); })->code(), Code::Locked);
    QCOMPARE(errorOf([&] { second.create(); })->code(), Code::Locked);
    QCOMPARE(readFile(path(u"cards.kcf"_s)), sampleBytes(2)); // not emptied

    const CardFileOpeningResult opened = openCardFile(second, OpeningRule::Startup);
    QCOMPARE(opened.outcome, CardFileOpening::LockedReadOnly);
    QVERIFY(second.isReadOnly());
    QCOMPARE(second.readAt(1), sample(1));

    // The lock moves with the file a deletion puts in place.
    deleteCardAt(m_file, 0, sample(0), path(u"data.bak"_s));
    CardFile third;
    third.bind(path(u"cards.kcf"_s));
    QCOMPARE(errorOf([&] { third.openExisting(); })->code(), Code::Locked);
}

void TestCardFileSafety::lockIsGivenUpOnClose()
{
    openCards(1);
    CardFile second;
    second.bind(path(u"cards.kcf"_s));
    m_file.bind(path(u"other.kcf"_s)); // "Открыть" or "Создать" another file
    second.openExisting();
    QVERIFY(!second.isReadOnly());
}

void TestCardFileSafety::onlyRegularFilesAreCardFiles()
{
    QVERIFY(::mkfifo(qPrintable(path(u"fifo.kcf"_s)), 0600) == 0);
    QVERIFY(QDir(m_dir->path()).mkdir(u"folder.kcf"_s));
    for (const QString& name : {u"fifo.kcf"_s, u"folder.kcf"_s, u"/dev/null"_s}) {
        const QString fileName = name.startsWith(u'/') ? name : path(name);
        CardFile file;
        file.bind(fileName);
        QElapsedTimer timer;
        timer.start();
        const CardFileOpeningResult opened = openCardFile(file, OpeningRule::Startup);
        QVERIFY(timer.elapsed() < 5000); // never waits for a writer to come
        QCOMPARE(opened.outcome, CardFileOpening::Failed);
        QVERIFY(opened.error);
        QCOMPARE(opened.error->code(), Code::NotRegular);
        QVERIFY2(opened.error->message().contains(u"не обычный файл"_s),
                 qPrintable(opened.error->message()));
        QVERIFY(!file.isOpen());
        QCOMPARE(errorOf([&] { file.create(); })->code(), Code::NotRegular);
    }
    QVERIFY(QFileInfo(path(u"fifo.kcf"_s)).isFile() == false);
}

void TestCardFileSafety::fileOfMoreThan2To31RecordsIsRefused()
{
    QFile big(path(u"big.kcf"_s));
    QVERIFY(big.open(QIODevice::WriteOnly));
    // Sparse: no disk space is taken.
    if (!big.resize((CardFile::MaxRecords + 1) * RecordSize))
        QSKIP("the file system holds no file that large");
    big.close();
    CardFile file;
    file.bind(path(u"big.kcf"_s));
    const CardFileOpeningResult opened = openCardFile(file, OpeningRule::Startup);
    QCOMPARE(opened.outcome, CardFileOpening::Failed);
    QCOMPARE(opened.error->code(), Code::TooLarge);
    QVERIFY(opened.error->message().contains(u"слишком велик"_s));
    QCOMPARE(errorOf([&] { file.openReadOnly(); })->code(), Code::TooLarge);

    // Exactly 2^31 records open, and no record can be added past them.
    QVERIFY(big.resize(CardFile::MaxRecords * RecordSize));
    file.openExisting();
    QCOMPARE(file.recordCount(), CardFile::MaxRecords);
    QCOMPARE(errorOf([&] { file.writeAt(CardFile::MaxRecords, sample(0)); })->code(),
             Code::TooLarge);
    QCOMPARE(big.size(), CardFile::MaxRecords * RecordSize);
}

void TestCardFileSafety::editLandsOnlyOnTheCardThatWasRead()
{
    openCards(3);
    m_file.replaceAt(1, sample(1), sample(8));
    QCOMPARE(m_file.readAt(1), sample(8));
    // Not the card that was read: nothing is written.
    QCOMPARE(errorOf([&] { m_file.replaceAt(2, sample(1), sample(9)); })->code(), Code::Changed);
    QCOMPARE(errorOf([&] { m_file.replaceAt(3, sample(3), sample(9)); })->code(), Code::Changed);
    QCOMPARE(errorOf([&] { m_file.replaceAt(-1, sample(3), sample(9)); })->code(), Code::Changed);
    QCOMPARE(m_file.recordCount(), 3);
    QCOMPARE(m_file.readAt(2), sample(2));
}

void TestCardFileSafety::startupOpening()
{
    // Missing: created, and only then said so.
    CardFile file;
    file.bind(path(u"new.kcf"_s));
    QCOMPARE(openCardFile(file, OpeningRule::Startup).outcome, CardFileOpening::Created);
    QVERIFY(QFileInfo(path(u"new.kcf"_s)).isFile());
    QVERIFY(!file.isReadOnly());

    // Existing: opened, never emptied.
    QVERIFY(writeFile(path(u"old.kcf"_s), sampleBytes(2)));
    file.bind(path(u"old.kcf"_s));
    QCOMPARE(openCardFile(file, OpeningRule::Startup).outcome, CardFileOpening::Opened);
    QCOMPARE(file.recordCount(), 2);

    // A folder that cannot hold it: not created, with the reason.
    file.bind(path(u"no/such/folder/cards.kcf"_s));
    const CardFileOpeningResult failed = openCardFile(file, OpeningRule::Startup);
    QCOMPARE(failed.outcome, CardFileOpening::CreateFailed);
    QVERIFY(failed.error->message().contains(u"не существует"_s));

    // A file the user may only read: browsed read-only (root may write every file).
    if (::geteuid() == 0)
        return;
    QVERIFY(QFile::setPermissions(path(u"old.kcf"_s), QFile::ReadOwner));
    file.bind(path(u"old.kcf"_s));
    const CardFileOpeningResult readOnly = openCardFile(file, OpeningRule::Startup);
    QCOMPARE(readOnly.outcome, CardFileOpening::ReadOnly);
    QVERIFY(file.isReadOnly());
    QCOMPARE(file.recordCount(), 2);
}

void TestCardFileSafety::chosenFileOpening()
{
    CardFile file;
    file.bind(path(u"missing.kcf"_s));
    QCOMPARE(openCardFile(file, OpeningRule::Chosen).outcome, CardFileOpening::Failed);
    QVERIFY(!QFile::exists(path(u"missing.kcf"_s)));
    if (::geteuid() == 0)
        return;
    QVERIFY(writeFile(path(u"read-only.kcf"_s), sampleBytes(1)));
    QVERIFY(QFile::setPermissions(path(u"read-only.kcf"_s), QFile::ReadOwner));
    file.bind(path(u"read-only.kcf"_s));
    QCOMPARE(openCardFile(file, OpeningRule::Chosen).outcome, CardFileOpening::Failed);
}

void TestCardFileSafety::tornWriteIsPutBackAtNextOpening_data()
{
    QTest::addColumn<qint64>("position"); // of the write; 5 appends
    QTest::addColumn<int>("written");     // bytes of the new record that reached the file
    QTest::addColumn<bool>("putBack");
    QTest::newRow("edit torn") << qint64(2) << 300 << true;
    QTest::newRow("edit whole") << qint64(2) << 736 << false;
    QTest::newRow("append torn") << qint64(5) << 300 << true;
    QTest::newRow("append whole") << qint64(5) << 736 << false;
    QTest::newRow("killed before writing") << qint64(2) << 0 << true;
}

void TestCardFileSafety::tornWriteIsPutBackAtNextOpening()
{
    // A program killed while a record is copied into the file leaves what its journal says: the
    // next opening makes the file as before the write, or leaves it as after.
    QFETCH(qint64, position);
    QFETCH(int, written);
    QFETCH(bool, putBack);
    const QString name = path(u"cards.kcf"_s);
    const QByteArray before = sampleBytes(5);
    QVERIFY(writeFile(name, before));
    CardRecord changed = sample(40);
    changed.setRecordNo(qint32(position));
    const QByteArray newBytes = changed.bytes().toByteArray();
    const QByteArray oldBytes = before.mid(position * RecordSize, RecordSize);
    QCOMPARE(writejournal::begin(name, position * RecordSize, before.size(), oldBytes, newBytes),
             0);
    QByteArray torn = before;
    torn.replace(position * RecordSize, written, newBytes.left(written));
    QVERIFY(writeFile(name, torn));

    CardFile file;
    file.bind(name);
    file.openExisting();
    QByteArray after = before;
    after.replace(position * RecordSize, RecordSize, newBytes);
    QCOMPARE(readFile(name), putBack ? before : after);
    QVERIFY(!QFileInfo::exists(writejournal::journalName(name)));
    // Once put right, the file takes writes as ever.
    file.writeAt(file.recordCount(), sample(41));
    const qint64 cards = !putBack && position == 5 ? 6 : 5;
    QCOMPARE(file.recordCount(), cards + 1);
}

QTEST_GUILESS_MAIN(TestCardFileSafety)
#include "test_cardfilesafety.moc"
