// The card file against a full disk, failing writes, other programs and other windows, and
// names that lead to no card file.

#include "interchange/vcardfile.h"
#include "interchange/vcardimport.h"
#include "output/htmlpage.h"
#include "output/outputerror.h"
#include "store/carddeletion.h"
#include "store/cardfile.h"
#include "store/cardfileopening.h"
#include "store/fileio.h"
#include "store/writejournal.h"
#include "tests/permissionchecks.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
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
    void journalOfAnotherFileIsMovedAside_data();
    void journalOfAnotherFileIsMovedAside();
    void journalIsNeverWrittenThroughALink();
    void journalThatIsNoWholeRecordLeavesTheFile_data();
    void journalThatIsNoWholeRecordLeavesTheFile();
    void writeGoesOnWhereNoJournalCanBeKept_data();
    void writeGoesOnWhereNoJournalCanBeKept();
    void onlyTheFilesOwnLeftoversAreRemoved();

private:
    QString path(const QString& name) const { return m_dir->filePath(name); }
    void openCards(int count);
    void pageFaultLeavesOldPage(Operation operation, int error);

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

// A failure answered thrown as the store's error.
void throwFailure(const Result<>& result)
{
    if (!result)
        throw CardFileError(CardFileError::Code::WriteFailed, result.failure().message,
                            result.failure().systemError);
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
    for (const auto& [operation, name, error] :
         {std::tuple{Operation::Write, "write", ENOSPC}, std::tuple{Operation::Flush, "flush", EIO},
          std::tuple{Operation::Rename, "rename", EACCES},
          std::tuple{Operation::Close, "close", EIO}}) {
        QTest::addRow("html page, %s, errno %d", name, error)
            << u"html page"_s << operation << error;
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
    if (command == u"html page"_s) {
        pageFaultLeavesOldPage(operation, error);
        return;
    }
    // Enough cards that a deletion writes each file in more than one piece.
    constexpr int Count = 2000;
    const auto run = [&] {
        if (command == u"append"_s)
            m_file.writeAt(Count, sample(Count));
        else if (command == u"edit"_s)
            m_file.replaceAt(5, sample(5), sample(1000));
        else if (command == u"vCard export"_s)
            throwFailure(exportCardFileToVCard(path(u"out.vcf"_s), m_file));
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

void TestCardFileSafety::pageFaultLeavesOldPage(Operation operation, int error)
{
    // Enough cards that the page is written in more than one piece.
    QList<CardOutputValues> cards;
    QByteArray newPage = htmlHead();
    for (int k = 0; k < 1500; ++k) {
        CardOutputValues card;
        card.surname = u"Фамилия%1"_s.arg(k);
        card.address = card.phone = card.comments = QStringList(4, QString(k % 40, u'а'));
        cards.append(card);
        newPage += htmlCard(card);
    }
    newPage += htmlTail();
    QVERIFY(newPage.size() > fileio::AtomicFile::BufferSize);
    const QString page = path(u"kardoli.html"_s);
    const QByteArray oldPage = htmlHead() + htmlTail();
    const auto writePage = [&]() -> std::optional<QString> {
        try {
            HtmlPageWriter writer(page);
            for (const CardOutputValues& card : cards)
                writer.addCard(card);
            writer.commit();
        } catch (const OutputError& e) {
            return e.message();
        }
        return std::nullopt;
    };

    for (int n = 1;; ++n) {
        QVERIFY(writeFile(page, oldPage));
        fileio::clearFaults();
        fileio::failNth(operation, n, error);
        const std::optional<QString> failure = writePage();
        const bool planted = fileio::callCount(operation) >= n;
        fileio::clearFaults();
        if (!planted) {
            QVERIFY(!failure);
            QCOMPARE(readFile(page), newPage);
            QVERIFY(n > 1);
            break;
        }
        QVERIFY2(failure, "a failed system call was reported as success");
        QCOMPARE(*failure, outputErrorText(u"Ошибка записи в файл"_s, page, fileio::reason(error)));
        QCOMPARE(readFile(page), oldPage);
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{u"kardoli.html"_s});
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

    // A file the user may only read: browsed read-only.
    const PermissionChecks checks;
    if (!checks.active())
        QSKIP("the capabilities that pass over file permissions could not be set aside");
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
    const PermissionChecks checks;
    if (!checks.active())
        QSKIP("the capabilities that pass over file permissions could not be set aside");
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

void TestCardFileSafety::journalOfAnotherFileIsMovedAside_data()
{
    // A journal left by a killed window, and what happened to the file since.
    QTest::addColumn<qint64>("offset");     // of the recorded write
    QTest::addColumn<qint64>("oldSize");    // the size the journal says the file had
    QTest::addColumn<int>("cardsNow");      // the file as it is at the next opening
    QTest::addColumn<bool>("foreignBytes"); // the recorded card's place holds another card
    QTest::addColumn<bool>("link");         // the journal's name is a link to a good journal
    const qint64 five = 5 * RecordSize;
    QTest::newRow("a larger backup restored")
        << qint64(2 * RecordSize) << five << 100 << false << false;
    QTest::newRow("a smaller file put there")
        << qint64(2 * RecordSize) << five << 4 << false << false;
    QTest::newRow("says the file was empty") << qint64(0) << qint64(0) << 5 << false << false;
    QTest::newRow("foreign bytes at the place")
        << qint64(2 * RecordSize) << five << 5 << true << false;
    QTest::newRow("unaligned offset") << qint64(100) << five << 5 << false << false;
    QTest::newRow("past the end") << (qint64(1) << 40) << five << 5 << false << false;
    QTest::newRow("past the end, old size to match")
        << (qint64(1) << 40) << (qint64(1) << 40) << 5 << false << false;
    QTest::newRow("link at the journal's name")
        << qint64(2 * RecordSize) << five << 5 << false << true;
}

void TestCardFileSafety::journalOfAnotherFileIsMovedAside()
{
    // Only a journal that provably belongs to the file as it is now is applied: anything else
    // leaves every byte of the file as it is, is kept aside, and the user is told.
    QFETCH(qint64, offset);
    QFETCH(qint64, oldSize);
    QFETCH(int, cardsNow);
    QFETCH(bool, foreignBytes);
    QFETCH(bool, link);
    const QString name = path(u"cards.kcf"_s);
    const QString journal = writejournal::journalName(name);
    // The journal a window wrote for changing card 2 of a 5-card file (or as the row says).
    const QByteArray old = sampleBytes(5);
    const QByteArray oldBytes = old.mid(offset, RecordSize);
    CardRecord changed = sample(40);
    changed.setRecordNo(2);
    if (link) {
        const QString target = path(u"elsewhere.journal"_s);
        QVERIFY(writeFile(name, old));
        QCOMPARE(writejournal::begin(name, offset, oldSize, oldBytes, changed.bytes()), 0);
        QVERIFY(QFile::rename(journal, target));
        QVERIFY(QFile::link(target, journal));
    } else {
        QCOMPARE(writejournal::begin(name, offset, oldSize, oldBytes, changed.bytes()), 0);
    }
    const QByteArray journalBytes = readFile(journal);
    QByteArray now = sampleBytes(cardsNow);
    if (foreignBytes)
        now.replace(2 * RecordSize, RecordSize, sample(77).bytes().toByteArray());
    if (link) // a torn write the journal would put back, were it followed
        now.replace(2 * RecordSize, 300, changed.bytes().toByteArray().left(300));
    QVERIFY(writeFile(name, now));

    CardFile file;
    file.bind(name);
    const CardFileOpeningResult opened = openCardFile(file, OpeningRule::Chosen);
    QCOMPARE(opened.outcome, CardFileOpening::Opened);
    QCOMPARE(readFile(name), now);
    QCOMPARE(QFileInfo(name).size(), now.size());
    QVERIFY(!QFileInfo::exists(journal) && !QFileInfo(journal).isSymLink());
    const QString aside = journal + u".rejected"_s;
    QCOMPARE(QFileInfo(aside).isSymLink(), link);
    QCOMPARE(readFile(aside), journalBytes);
    QVERIFY2(opened.notice.contains(QDir::toNativeSeparators(name)), qPrintable(opened.notice));
    QVERIFY2(opened.notice.contains(QDir::toNativeSeparators(aside)), qPrintable(opened.notice));
    // Said once; the file takes writes as ever, and the next opening has nothing to say.
    QVERIFY(file.takeRecoveryNotice().isEmpty());
    file.writeAt(file.recordCount(), sample(41));
    QCOMPARE(readFile(name), now + sample(41).bytes().toByteArray());
    file.close();
    QCOMPARE(openCardFile(file, OpeningRule::Chosen).notice, QString());
    // A second rejected journal does not replace the first one kept aside.
    file.close();
    QCOMPARE(writejournal::begin(name, 100, 0, {}, changed.bytes()), 0);
    QVERIFY(!openCardFile(file, OpeningRule::Chosen).notice.isEmpty());
    QCOMPARE(readFile(aside), journalBytes);
    QVERIFY(QFileInfo::exists(aside + u".1"_s));
}

void TestCardFileSafety::journalThatIsNoWholeRecordLeavesTheFile_data()
{
    // A torn edit of card 2 and its journal, spoilt as the row says. Only a whole journal whose
    // fields describe our own write may change the file.
    QTest::addColumn<QString>("spoil");
    QTest::addColumn<QString>("outcome"); // "dropped", "moved aside" or "kept"
    QTest::newRow("cut short") << u"cut short"_s << u"dropped"_s;
    QTest::newRow("bad checksum") << u"bad checksum"_s << u"dropped"_s;
    QTest::newRow("negative old length") << u"old length -1"_s << u"moved aside"_s;
    QTest::newRow("new length not a record") << u"new length 100"_s << u"moved aside"_s;
    QTest::newRow("old length past the old file") << u"old length 700"_s << u"moved aside"_s;
    QTest::newRow("a folder at its name") << u"folder"_s << u"moved aside"_s;
    QTest::newRow("the file opened read-only") << u"read-only"_s << u"kept"_s;
}

void TestCardFileSafety::journalThatIsNoWholeRecordLeavesTheFile()
{
    QFETCH(QString, spoil);
    QFETCH(QString, outcome);
    const QString name = path(u"cards.kcf"_s);
    const QString journal = writejournal::journalName(name);
    const QByteArray before = sampleBytes(5);
    CardRecord changed = sample(40);
    changed.setRecordNo(2);
    const qint64 offset = 2 * RecordSize;
    // The last card is shorter than a record, as a file cut by another program may be.
    const qint64 oldSize = spoil == u"old length 700"_s ? offset + 700 : before.size();
    QCOMPARE(writejournal::begin(name, offset, oldSize,
                                 before.mid(offset, std::min<qint64>(RecordSize, oldSize - offset)),
                                 changed.bytes()),
             0);
    QByteArray bytes = readFile(journal);
    const auto setField = [&](int at, qint32 value) {
        qToLittleEndian<qint32>(value, bytes.data() + at);
        // The checksum made right, so that only the field is wrong.
        quint32 hash = 2166136261u;
        for (int i = 0; i < writejournal::ChecksumOffset; ++i) {
            hash ^= quint8(bytes[i]);
            hash *= 16777619u;
        }
        qToLittleEndian<quint32>(hash, bytes.data() + writejournal::ChecksumOffset);
    };
    if (spoil == u"cut short"_s)
        bytes.truncate(1000);
    else if (spoil == u"bad checksum"_s)
        bytes[writejournal::ChecksumOffset] = char(bytes[writejournal::ChecksumOffset] ^ 1);
    else if (spoil == u"old length -1"_s)
        setField(writejournal::OldLengthOffset, -1);
    else if (spoil == u"new length 100"_s)
        setField(writejournal::NewLengthOffset, 100);
    else if (spoil == u"old length 700"_s)
        setField(writejournal::OldLengthOffset, RecordSize); // the old file had only 700 there
    if (spoil == u"folder"_s) {
        QVERIFY(QFile::remove(journal));
        QVERIFY(QDir().mkdir(journal));
    } else {
        QVERIFY(writeFile(journal, bytes));
    }
    QByteArray torn = before;
    torn.replace(offset, 300, changed.bytes().toByteArray().left(300));
    QVERIFY(writeFile(name, torn));

    CardFile file;
    file.bind(name);
    QString notice;
    if (spoil == u"read-only"_s) {
        file.openReadOnly();
    } else {
        const CardFileOpeningResult opened = openCardFile(file, OpeningRule::Chosen);
        QCOMPARE(opened.outcome, CardFileOpening::Opened);
        notice = opened.notice;
    }
    // Whatever the journal, none of these puts anything back.
    QCOMPARE(readFile(name), torn);
    const QString aside = journal + u".rejected"_s;
    if (outcome == u"dropped"_s) {
        QVERIFY(!QFileInfo::exists(journal) && !QFileInfo::exists(aside));
        QVERIFY(notice.isEmpty());
    } else if (outcome == u"moved aside"_s) {
        QVERIFY(!QFileInfo::exists(journal) && QFileInfo::exists(aside));
        QVERIFY2(notice.contains(QDir::toNativeSeparators(aside)), qPrintable(notice));
    } else {
        // Another window may be in the middle of that write: the journal is its own.
        QCOMPARE(readFile(journal), bytes);
    }
}

void TestCardFileSafety::journalIsNeverWrittenThroughALink()
{
    // Anyone who may write into a shared card folder could otherwise have the owner's next save
    // overwrite a file of their choice.
    openCards(3);
    const QString notes = path(u"notes.txt"_s);
    QVERIFY(writeFile(notes, "my notes\n"));
    const QString journal = writejournal::journalName(path(u"cards.kcf"_s));
    QVERIFY(QFile::link(notes, journal));
    m_file.writeAt(1, sample(8)); // in place
    QVERIFY(QFile::link(notes, journal));
    m_file.writeAt(3, sample(9)); // an append
    QCOMPARE(readFile(notes), QByteArray("my notes\n"));
    QVERIFY(!QFileInfo(journal).isSymLink() && !QFileInfo::exists(journal));
    QCOMPARE(m_file.readAt(1), sample(8));
    QCOMPARE(m_file.readAt(3), sample(9));
}

void TestCardFileSafety::writeGoesOnWhereNoJournalCanBeKept_data()
{
    QTest::addColumn<bool>("readOnlyFolder"); // else a folder stands at the journal's name
    QTest::newRow("a folder at the journal's name") << false;
    QTest::newRow("a read-only folder") << true;
}

void TestCardFileSafety::writeGoesOnWhereNoJournalCanBeKept()
{
    // Adding and editing worked before the journal; they must not fail for want of it.
    QFETCH(bool, readOnlyFolder);
    const PermissionChecks checks;
    if (!checks.active())
        QSKIP("the capabilities that pass over file permissions could not be set aside");
    openCards(3);
    const QString journal = writejournal::journalName(path(u"cards.kcf"_s));
    if (readOnlyFolder)
        QVERIFY(QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::ExeOwner));
    else
        QVERIFY(QDir(m_dir->path()).mkdir(QFileInfo(journal).fileName()));
    const auto restorePermissions = qScopeGuard([&] {
        QFile::setPermissions(m_dir->path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    m_file.writeAt(1, sample(8));
    m_file.writeAt(3, sample(9));
    m_file.replaceAt(0, sample(0), sample(10));
    QCOMPARE(readFile(path(u"cards.kcf"_s)),
             sample(10).bytes().toByteArray() + sample(8).bytes().toByteArray() +
                 sampleBytes(3).mid(2 * RecordSize) + sample(9).bytes().toByteArray());
    // A failed write is still undone and reported.
    fileio::failNth(Operation::Write, 1, ENOSPC);
    const auto failure = errorOf([&] { m_file.writeAt(2, sample(11)); });
    QVERIFY(failure);
    QCOMPARE(failure->systemError(), ENOSPC);
    QCOMPARE(m_file.readAt(2), sample(2));
}

void TestCardFileSafety::onlyTheFilesOwnLeftoversAreRemoved()
{
    const QString card = path(u"kardoli.kcf"_s);
    QVERIFY(writeFile(card, sampleBytes(1)));
    const QStringList ours{u".kardoli.kcf.0a1b2c"_s, u".kardoli.kcf.ffffff"_s};
    const QStringList others{u".kardoli.kcf.0A1B2C"_s,  u".kardoli.kcf.0a1b2"_s,
                             u".kardoli.kcf.0a1b2c3"_s, u".kardoli.kcf.journal"_s,
                             u".kardoli.kcf.0a1b2g"_s,  u".other.kcf.0a1b2c"_s,
                             u"kardoli.kcf.0a1b2c"_s,   u".KARDOLI.KCF.0a1b2c"_s};
    for (const QString& name : ours + others)
        QVERIFY(writeFile(path(name), "x"));
    // Named as a temporary file, but none a writer leaves: a folder and a pipe (never opened).
    QVERIFY(QDir(m_dir->path()).mkdir(u".kardoli.kcf.abcdef"_s));
    QCOMPARE(::mkfifo(QFile::encodeName(path(u".kardoli.kcf.123456"_s)).constData(), 0600), 0);

    // A file that other programs may be writing keeps what was touched lately.
    QFile old(path(ours[0]));
    QVERIFY(old.open(QIODevice::ReadWrite));
    QVERIFY(old.setFileTime(QDateTime::currentDateTime().addSecs(-7200),
                            QFileDevice::FileModificationTime));
    old.close();
    QCOMPARE(fileio::AtomicFile::removeStaleLeftovers(card, 3600), 1);
    QVERIFY(!QFile::exists(path(ours[0])));
    QVERIFY(QFile::exists(path(ours[1])));

    QCOMPARE(fileio::AtomicFile::removeLeftovers(card), 1);
    QVERIFY(!QFile::exists(path(ours[1])));
    for (const QString& name : others)
        QVERIFY2(QFile::exists(path(name)), qPrintable(name));
    QVERIFY(QFileInfo(path(u".kardoli.kcf.abcdef"_s)).isDir());
    QVERIFY(QFileInfo::exists(path(u".kardoli.kcf.123456"_s)));
    QCOMPARE(readFile(card), sampleBytes(1));
}

QTEST_GUILESS_MAIN(TestCardFileSafety)
#include "test_cardfilesafety.moc"
