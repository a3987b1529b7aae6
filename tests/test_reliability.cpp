// The window where the user meets a full disk, a failing disk, a file replaced by another
// program, a second window on the same file and names that are no card file.

#include "store/fileio.h"
#include "tests/formfixture.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <cerrno>

#include <sys/stat.h>

using fileio::Operation;

// Registers Operation with Qt's meta-type system, so data rows can carry it in the "operation"
// column and QFETCH can read it back.
Q_DECLARE_METATYPE(Operation)

namespace {

// Five cards the reliability tests start from, turned into records in list order. Four have
// Cyrillic names and one has a Latin name.
QList<CardTexts> fiveTexts()
{
    return {{"Иванов", "Иван"},
            {"Петров", "Пётр"},
            {"Жуков", "Олег"},
            {"Орлов", "Юрий"},
            {"Smith", "John"}};
}

// Opens the editors for a new card with these names, ready for "Записать".
void typeNewCard(FormFixture& f, const QString& surname, const QString& givenNames)
{
    f.click("BitBtnAdd");
    // Editor 1 takes the surname and editor 2 the given names. Later checks read the typed surname
    // back through editorText(1) and CardField::Surname.
    f.setEditor(1, surname);
    f.setEditor(2, givenNames);
}

// Returns the newest message box the fixture recorded. qFatal stops the whole run when none was
// shown, so callers never take last() of an empty list.
MessageBoxRequest lastMessage(const FormFixture& f)
{
    if (f.dialogs.messages.isEmpty())
        qFatal("no message box was shown");
    return f.dialogs.messages.last();
}

} // namespace

class TestReliability : public QObject
{
    Q_OBJECT
private slots:
    // Runs after every test function and every data row, so a fault left planted by a failed check
    // cannot reach the next test.
    void cleanup() { fileio::clearFaults(); }
    void fullDiskAddIsReportedAndUndone();
    void faultsWhileSavingAndDeleting_data();
    void faultsWhileSavingAndDeleting();
    void fileReplacedByRenameIsNotWrittenBlind();
    void secondWindowOpensReadOnly();
    void fifoAtStartIsLeftAlone();
    void fileTooLargeAtStartIsRefused();
    void startupCreatesMissingFile();
    void unstorableCharactersAreNamedWholeAndComposedFirst();
};

void TestReliability::fullDiskAddIsReportedAndUndone()
{
    FormFixture f;
    const QByteArray before = FormFixture::bytesOf(FormFixture::cards(fiveTexts()));
    f.writeFile("kardoli.kcf", before);
    f.start(StartupMode::First);
    typeNewCard(f, "Жаров", "Антон");

    // Fails the first write the file layer makes with ENOSPC, so saving the new card meets a full
    // disk.
    fileio::failNth(Operation::Write, 1, ENOSPC);
    f.click("SpdBtnWrite");
    const MessageBoxRequest shown = lastMessage(f);
    QVERIFY2(shown.text.startsWith(QStringLiteral("Нет места на диске")), qPrintable(shown.text));
    QVERIFY(shown.text.contains(QStringLiteral("\"kardoli.kcf\"")));
    QCOMPARE(shown.caption, QStringLiteral("Кардолия"));
    QCOMPARE(shown.icon, MessageIcon::Error);
    // The five cards stay byte for byte: the failed append left no partial record behind.
    QCOMPARE(f.readFile(), before);
    // What was typed is still there.
    QCOMPARE(f.form->session().state(), CardSession::State::Add);
    QCOMPARE(f.form->editorText(1), QStringLiteral("Жаров"));

    // Space again: the card is written whole, and nothing else with it.
    fileio::clearFaults();
    // Cleared so the emptiness check below sees only what the retried save shows.
    f.dialogs.messages.clear();
    f.click("SpdBtnWrite");
    QVERIFY(f.dialogs.messages.isEmpty());
    // Six records of 736 bytes each: the retry added exactly one card, with no leftover from the
    // failed attempt.
    QCOMPARE(f.readFile().size(), 6 * 736);
    QCOMPARE(f.readCards().last().text(CardField::Surname), QStringLiteral("Жаров"));
    QCOMPARE(f.form->session().state(), CardSession::State::View);
}

// Each command gets a full disk on write and an I/O error on flush. Rows for a refused rename and
// a failing close are given for delete alone. "reason" is the text the message must open with or
// quote.
void TestReliability::faultsWhileSavingAndDeleting_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("reason");
    for (const QString& command :
         {QStringLiteral("add"), QStringLiteral("edit"), QStringLiteral("delete")}) {
        // Row names come out as, for example, "edit, disk full on write".
        QTest::addRow("%s, disk full on write", qPrintable(command))
            << command << Operation::Write << ENOSPC << QStringLiteral("Нет места на диске");
        QTest::addRow("%s, I/O error on flush", qPrintable(command))
            << command << Operation::Flush << EIO << QStringLiteral("Ошибка ввода-вывода");
    }
    QTest::newRow("delete, no permission to rename")
        << QStringLiteral("delete") << Operation::Rename << EACCES
        << QStringLiteral("Нет прав доступа");
    QTest::newRow("delete, I/O error on close") << QStringLiteral("delete") << Operation::Close
                                                << EIO << QStringLiteral("Ошибка ввода-вывода");
}

void TestReliability::faultsWhileSavingAndDeleting()
{
    QFETCH(QString, command);
    QFETCH(Operation, operation);
    QFETCH(int, error);
    QFETCH(QString, reason);
    // Performs one command on the card opened at start. For delete, Ok is queued for the
    // confirmation before clicking. For add and edit, "Жаров" is typed into the surname editor and
    // the card is saved.
    const auto run = [&](FormFixture& f) {
        if (command == QStringLiteral("delete")) {
            f.dialogs.answerMessage(MessageButton::Ok);
            f.click("BitBtnDel");
            return;
        }
        f.click(command == QStringLiteral("add") ? "BitBtnAdd" : "SpdBtnEdit");
        f.setEditor(1, QStringLiteral("Жаров"));
        f.click("SpdBtnWrite");
    };
    const QByteArray before = FormFixture::bytesOf(FormFixture::cards(fiveTexts()));
    // Holds the file as a fault-free run of the command leaves it, so each faulty run is judged
    // against exactly two outcomes. The block ends the first fixture before the faulty runs begin.
    QByteArray after;
    {
        FormFixture f;
        f.writeFile("kardoli.kcf", before);
        f.start(StartupMode::Last);
        run(f);
        // Up to one box is allowed, so a delete confirmation does not fail the clean run.
        QVERIFY(f.dialogs.messages.size() <= 1);
        after = f.readFile();
        // The command must change the file; otherwise the before-or-after check below would prove
        // nothing.
        QVERIFY(after != before);
    }
    // Fails the n-th call of the chosen operation for n = 1, 2, …, each time in a fresh window on
    // a fresh copy of the file. If the command flushes twice, for example, n = 1 and n = 2 are
    // checked and n = 3 ends the loop.
    for (int n = 1;; ++n) {
        FormFixture f;
        f.writeFile("kardoli.kcf", before);
        f.start(StartupMode::Last);
        // The window is started before the fault is planted, so the fault and callCount concern
        // the command's calls rather than those made while opening the file.
        fileio::clearFaults();
        fileio::failNth(operation, n, error);
        run(f);
        // False when the command made fewer than n calls of the operation, so the planted fault
        // never fired.
        const bool planted = fileio::callCount(operation) >= n;
        fileio::clearFaults();
        if (!planted)
            break;
        const QByteArray now = f.readFile();
        // Whichever call fails, the file is either untouched or fully changed, never something in
        // between.
        QVERIFY(now == before || now == after);
        const MessageBoxRequest shown = lastMessage(f);
        QCOMPARE(shown.caption, QStringLiteral("Кардолия"));
        QCOMPARE(shown.icon, MessageIcon::Error);
        // The reason either opens the text or follows a colon in lower case, as in "…: нет места
        // на диске".
        QVERIFY2(shown.text.startsWith(reason) || shown.text.contains(": " + reason.toLower()),
                 qPrintable(shown.text));
        // The message must name the card file or data.bak, the other file delete writes.
        QVERIFY2(shown.text.contains(QStringLiteral("kardoli.kcf")) ||
                     shown.text.contains(QStringLiteral("data.bak")),
                 qPrintable(shown.text));
        // The window goes on working: the command succeeds now.
        if (now == before) {
            // If the failure left the window editing, only the save is repeated; otherwise the
            // whole command runs again. Either way the file must then equal the fault-free result.
            if (f.form->session().state() != CardSession::State::View)
                f.click("SpdBtnWrite");
            else
                run(f);
            QCOMPARE(f.readFile(), after);
        }
    }
}

void TestReliability::fileReplacedByRenameIsNotWrittenBlind()
{
    FormFixture f;
    f.writeCards(FormFixture::cards(fiveTexts()));
    f.start(StartupMode::First);
    typeNewCard(f, "Жаров", "Антон");

    // Meanwhile a sync tool puts a new version in place.
    const QList<CardRecord> synced = FormFixture::cards({{"Яковлев", "Ян"}, {"Петров", "Пётр"}});
    f.writeCards(synced, "synced.kcf");
    // Two renames leave the opened file's data under old.kcf and put a different file under the
    // card name, as a program swapping in a new version would.
    QVERIFY(QFile::rename(f.path("kardoli.kcf"), f.path("old.kcf")));
    QVERIFY(QFile::rename(f.path("synced.kcf"), f.path("kardoli.kcf")));

    // The save must notice that the name now leads to another file and write nothing, rather than
    // write into the file opened at start.
    f.click("SpdBtnWrite");
    const MessageBoxRequest shown = lastMessage(f);
    QVERIFY2(shown.text.contains(QStringLiteral("заменён")), qPrintable(shown.text));
    QVERIFY(shown.text.contains(QStringLiteral("kardoli.kcf")));
    QCOMPARE(f.readCards(), synced);
    QCOMPARE(f.readCards("old.kcf"), FormFixture::cards(fiveTexts()));
    // The typed card is kept for another try.
    QCOMPARE(f.form->session().state(), CardSession::State::Add);

    // Saved again, the card goes to the file the name leads to now.
    f.click("SpdBtnWrite");
    // The two synced cards plus the new one.
    QCOMPARE(f.readCards().size(), 3);
    QCOMPARE(f.readCards().last().text(CardField::Surname), QStringLiteral("Жаров"));
    // old.kcf keeps its five cards: nothing was written to the file opened at start.
    QCOMPARE(f.readCards("old.kcf").size(), 5);
}

void TestReliability::secondWindowOpensReadOnly()
{
    FormFixture f;
    const QByteArray before = FormFixture::bytesOf(FormFixture::cards(fiveTexts()));
    f.writeFile("kardoli.kcf", before);
    QProcess other; // the first window, in a program of its own
    // Runs the program named by CARD_FILE_WORKER with "hold" and the card file's path. Waiting for
    // its "locked" line makes sure the lock is held before this window starts.
    other.start(QStringLiteral(CARD_FILE_WORKER), {QStringLiteral("hold"), f.path("kardoli.kcf")});
    QVERIFY(other.waitForReadyRead(10000));
    QCOMPARE(other.readAllStandardOutput(), QByteArray("locked\n"));

    f.start(StartupMode::First);
    QCOMPARE(f.dialogs.messages.size(), 1);
    const MessageBoxRequest shown = f.dialogs.messages.first();
    QCOMPARE(shown.text, QStringLiteral("Файл с базой данных kardoli.kcf уже открыт в другом "
                                        "окне программы.\nОн открыт только для чтения: "
                                        "изменения в нём сохранить нельзя."));
    QCOMPARE(shown.caption, QStringLiteral("Ошибка открытия файла"));
    QCOMPARE(shown.icon, MessageIcon::Warning);
    // Read-only rather than closed: the browsing check below shows the cards were read.
    QVERIFY(f.form->session().file().isReadOnly());
    QCOMPARE(f.cardLines().at(1), QStringLiteral("Иванов")); // browsing works

    // "Открыть" on it says the same and reads it; the file is never written.
    f.dialogs.answerFile(f.path("kardoli.kcf"));
    f.action("N3")->trigger();
    // One more box: the same warning shown again.
    QCOMPARE(f.dialogs.messages.size(), 2);
    QVERIFY(f.dialogs.messages.last().text.contains(QStringLiteral("в другом окне")));
    QVERIFY(f.form->session().file().isReadOnly());
    QCOMPARE(f.readFile(), before);

    // Once the first window is gone the file opens for writing again.
    other.closeWriteChannel();
    // The test expects the worker to end once its input is closed, releasing the file.
    QVERIFY(other.waitForFinished(10000));
    f.dialogs.answerFile(f.path("kardoli.kcf"));
    f.action("N3")->trigger();
    // Still two boxes: opening the file without the lock raises no warning.
    QCOMPARE(f.dialogs.messages.size(), 2);
    QVERIFY(!f.form->session().file().isReadOnly());
}

void TestReliability::fifoAtStartIsLeftAlone()
{
    FormFixture f;
    // mkfifo creates a named pipe under the card file's name. Opening a pipe for reading can block
    // until a writer appears, and start-up must leave it unopened and unchanged.
    QVERIFY(::mkfifo(qPrintable(f.path("kardoli.kcf")), 0600) == 0);
    f.start(StartupMode::First);
    QCOMPARE(f.dialogs.messages.size(), 1);
    const MessageBoxRequest shown = f.dialogs.messages.first();
    QVERIFY2(shown.text.contains(QStringLiteral("не обычный файл")), qPrintable(shown.text));
    QVERIFY(shown.text.contains(QStringLiteral("канал")));
    QCOMPARE(shown.icon, MessageIcon::Error);
    QVERIFY(!f.form->session().file().isOpen());
    QVERIFY(!QFileInfo(f.path("kardoli.kcf")).isFile()); // still the FIFO
}

void TestReliability::fileTooLargeAtStartIsRefused()
{
    FormFixture f;
    QFile big(f.path("kardoli.kcf"));
    QVERIFY(big.open(QIODevice::WriteOnly));
    // One record past CardFile::MaxRecords, at 736 bytes a record. A file system that refuses so
    // large a size skips the test instead of failing it.
    if (!big.resize((CardFile::MaxRecords + 1) * 736)) // sparse: takes no disk space
        QSKIP("the file system holds no file that large");
    big.close();
    f.start(StartupMode::All);
    QCOMPARE(f.dialogs.messages.size(), 1);
    QVERIFY2(f.dialogs.messages.first().text.contains(QStringLiteral("слишком велик")),
             qPrintable(f.dialogs.messages.first().text));
    QVERIFY(!f.form->session().file().isOpen());
    // Even StartupMode::All lists nothing once the file is refused.
    QVERIFY(f.listLines().isEmpty());
}

void TestReliability::startupCreatesMissingFile()
{
    FormFixture f;
    f.start(StartupMode::First);
    QCOMPARE(f.dialogs.messages.size(), 1);
    // The text is compared exactly, including the "\n\r" pairs and the blank before the name.
    QCOMPARE(f.dialogs.messages.first().text,
             QStringLiteral("Файл с базой данных не найден.\n\rСоздан новый файл данных\n\r\n\r "
                            "kardoli.kcf."));
    QVERIFY(QFileInfo(f.path("kardoli.kcf")).isFile());
    QVERIFY(f.form->session().file().isOpen());
    QVERIFY(!f.form->session().file().isReadOnly());
}

void TestReliability::unstorableCharactersAreNamedWholeAndComposedFirst()
{
    FormFixture f;
    f.writeCards(FormFixture::cards(fiveTexts()));
    f.start(StartupMode::First);
    typeNewCard(f, QStringLiteral("Жаров"), QStringLiteral("Антон"));
    // Editor 6 gets an emoji, which has no place in the file's single-byte code page.
    f.setEditor(6, QStringLiteral("Привет 😀"));
    f.click("SpdBtnWrite");
    // The emoji is a surrogate pair in a QString. The message must quote both halves together
    // between guillemets.
    QVERIFY2(lastMessage(f).text.contains(QStringLiteral("«😀»")), qPrintable(lastMessage(f).text));
    // The card was refused: the file still has five.
    QCOMPARE(f.readCards().size(), 5);

    // A letter typed as base and combining mark is the letter the code page holds.
    f.dialogs.messages.clear();
    f.setEditor(6, QString());
    // Е followed by U+0308 composes to Ё, and и followed by U+0306 composes to й. Both composed
    // letters fit the code page once joined.
    f.setEditor(1, QStringLiteral("Ёлкин").replace(QStringLiteral("Ё"), QStringLiteral("Е\u0308")));
    f.setEditor(2, QStringLiteral("Андреи\u0306"));
    f.click("SpdBtnWrite");
    // No box: after composition every character can be stored.
    QVERIFY(f.dialogs.messages.isEmpty());
    const CardRecord written = f.readCards().last();
    QCOMPARE(written.text(CardField::Surname), QStringLiteral("Ёлкин"));
    QCOMPARE(written.text(CardField::GivenNames), QStringLiteral("Андрей"));
}

QTEST_MAIN(TestReliability)
#include "test_reliability.moc"
