/*
 * Drives the main form through FormFixture and its scripted dialogs: opening another card file
 * (N3Click), creating one (N4Click), and putting right an unfinished write at startup. Each test
 * writes card files into the fixture's folder, queues dialog answers before the click that asks
 * for them, starts the form, then checks what the form asked of the dialogs, the card and list
 * lines shown, the session's record number and the bytes left on disk. A card record takes 736
 * bytes, which the file sizes and journal offsets below are multiples of.
 */
#include "tests/formfixture.h"

#include "store/writejournal.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

class TestFileOpen : public QObject
{
    Q_OBJECT
private slots:
    void openShowsRandomCardOfChosenFile();
    void openFailures_data();
    void openFailures();
    void cancelledOpenKeepsFile();
    void createMakesEmptyFile();
    void createAsksBeforeReplacing_data();
    void createAsksBeforeReplacing();
    void foreignWriteRecordIsToldAtStartup();
    void tornCardIsPutBackBeforeTheFirstCardIsShown();
};

void TestFileOpen::openShowsRandomCardOfChosenFile()
{
    FormFixture f;
    f.writeCards(FormFixture::cards({{"Иванов", "Иван"}}));
    QDir(f.dir.path()).mkdir("other");
    f.writeCards(FormFixture::cards({{"Петров", "Пётр"}}), "other/work.kcf");
    f.start(StartupMode::First);
    f.dialogs.answerFile(f.path("other/work.kcf"));
    f.form->N3Click();

    QCOMPARE(f.dialogs.fileRequests.size(), 1);
    const FileDialogRequest& asked = f.dialogs.fileRequests.first();
    QCOMPARE(asked.nameFilters, QStringLiteral("Визитки (*.kcf);;Все файлы (*)"));
    QCOMPARE(asked.defaultSuffix, QStringLiteral("kcf"));
    QCOMPARE(asked.initialName, QStringLiteral("main"));
    QVERIFY(f.dialogs.messages.isEmpty());
    QCOMPARE(f.cardLines().at(1), QStringLiteral("Петров"));
    // The list is not refilled and the chosen folder becomes the current one.
    QVERIFY(f.listLines().isEmpty());
    QCOMPARE(QFileInfo(QDir::currentPath()).canonicalFilePath(),
             QFileInfo(f.path("other")).canonicalFilePath());
}

// Each message is compared whole, trailing line break included, since messageTexts returns the
// texts as the form passed them.
void TestFileOpen::openFailures_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty file") << "empty.kcf"
                                << "База данных не содержит записей.\n";
    QTest::newRow("missing file") << "missing.kcf"
                                  << "Файл с базой данных не найден.\n";
}

// The Last start mode puts record 1 of the two cards on view, so the later check of 0 shows the
// failed open dropped it. A failed open clears all nine card lines and the list, and must not
// create the missing file.
void TestFileOpen::openFailures()
{
    QFETCH(QString, fileName);
    QFETCH(QString, message);
    FormFixture f;
    f.writeCards(FormFixture::cards({{"Иванов", "Иван"}, {"Петров", "Пётр"}}));
    f.writeFile("empty.kcf", {});
    f.start(StartupMode::Last);
    QCOMPARE(f.form->session().currentRecordNo(), 1);
    f.dialogs.answerFile(f.path(fileName));
    f.form->N3Click();

    QCOMPARE(messageTexts(f.dialogs), QStringList({message}));
    QCOMPARE(f.dialogs.messages.first().caption, QStringLiteral("Ошибка открытия файла"));
    QCOMPARE(f.dialogs.messages.first().icon, MessageIcon::Error);
    QCOMPARE(f.cardLines(), QStringList(9, QString()));
    QVERIFY(f.listLines().isEmpty());
    // No card of the new file is on view: a write in place would go to record 0.
    QCOMPARE(f.form->session().currentRecordNo(), 0);
    QVERIFY(!QFileInfo::exists(f.path("missing.kcf")));
}

// No file answer is queued, so the dialog comes back cancelled. The card lines are cleared, yet
// PC1Change still refills the list with both cards, showing the file open before the click stays
// the session's file.
void TestFileOpen::cancelledOpenKeepsFile()
{
    FormFixture f;
    f.writeCards(FormFixture::cards({{"Иванов", "Иван"}, {"Ильин", "Илья"}}));
    f.start(StartupMode::First);
    f.form->N3Click();
    QCOMPARE(f.cardLines(), QStringList(9, QString()));
    QVERIFY(f.listLines().isEmpty());
    QVERIFY(f.dialogs.messages.isEmpty());
    f.form->PC1Change();
    QCOMPARE(f.listLines(), QStringList({"Иванов Иван", "Ильин Илья"}));
}

// The new file is made with zero bytes, and the session reports no records and record number 0,
// with nothing on view.
void TestFileOpen::createMakesEmptyFile()
{
    FormFixture f;
    f.writeCards(FormFixture::cards({{"Иванов", "Иван"}}));
    f.start(StartupMode::First);
    f.dialogs.answerFile(f.path("new.kcf"));
    f.form->N4Click();
    QVERIFY(f.dialogs.messages.isEmpty());
    QVERIFY(QFileInfo::exists(f.path("new.kcf")));
    QCOMPARE(QFileInfo(f.path("new.kcf")).size(), 0);
    QVERIFY(f.listLines().isEmpty());
    QCOMPARE(f.cardLines(), QStringList(9, QString()));
    QCOMPARE(f.form->session().file().recordCount(), 0);
    QCOMPARE(f.form->session().currentRecordNo(), 0);
}

void TestFileOpen::createAsksBeforeReplacing_data()
{
    QTest::addColumn<bool>("answerYes");
    QTest::newRow("default answer keeps the file") << false;
    QTest::newRow("yes empties it") << true;
}

// Replacing an existing file asks a Yes/No question whose default is No. With no answer queued the
// default applies and kept.kcf keeps its one card (736 bytes); answering Yes truncates it to 0.
void TestFileOpen::createAsksBeforeReplacing()
{
    QFETCH(bool, answerYes);
    FormFixture f;
    const QList<CardRecord> cards = FormFixture::cards({{"Иванов", "Иван"}});
    f.writeCards(cards);
    f.writeCards(cards, "kept.kcf");
    f.start(StartupMode::First);
    f.dialogs.answerFile(f.path("kept.kcf"));
    if (answerYes)
        f.dialogs.answerMessage(MessageButton::Yes);
    f.form->N4Click();

    QCOMPARE(f.dialogs.messages.size(), 1);
    const MessageBoxRequest& asked = f.dialogs.messages.first();
    QCOMPARE(asked.icon, MessageIcon::Question);
    QCOMPARE(asked.buttons, MessageButton::Yes | MessageButton::No);
    QCOMPARE(asked.defaultButton, MessageButton::No);
    QCOMPARE(f.readFile("kept.kcf").size(), answerYes ? 0 : 736);
}

void TestFileOpen::foreignWriteRecordIsToldAtStartup()
{
    // A killed window's record of a change to card 2 of a longer file; the file was restored
    // from a copy of two cards since.
    FormFixture f;
    f.writeCards(FormFixture::cards({{"Иванов", "Иван"}, {"Петров", "Пётр"}}));
    const QString cards = f.path("kardoli.kcf");
    // The journal names card 2 at offset 2 * 736 of a five-card file, with 736 bytes of 'x' before
    // and 'y' after, while the file on disk holds only two cards; begin returns 0 once the record
    // is written.
    QCOMPARE(
        writejournal::begin(cards, 2 * 736, 5 * 736, QByteArray(736, 'x'), QByteArray(736, 'y')),
        0);
    QFile file(cards);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The bytes before startup are read so the test can show afterwards that the rejected journal
    // did not touch the file.
    const QByteArray before = file.readAll();
    file.close();
    f.start(StartupMode::First);

    QCOMPARE(f.dialogs.messages.size(), 1);
    const MessageBoxRequest& told = f.dialogs.messages.first();
    // A journal that does not fit the file is moved to its own name plus ".rejected", and the
    // message gives that path in native separators.
    const QString aside = writejournal::journalName(cards) + QStringLiteral(".rejected");
    QCOMPARE(told.text,
             QStringLiteral("Рядом с файлом %1 найдена запись о незаконченном изменении, которая "
                            "не относится к файлу в его нынешнем виде (файл заменён или "
                            "восстановлен из копии). Файл оставлен как есть.\nЗапись "
                            "перенесена в %2.")
                 .arg(QStringLiteral("kardoli.kcf"), QDir::toNativeSeparators(aside)));
    QCOMPARE(told.caption, QStringLiteral("Внимание!"));
    QCOMPARE(told.icon, MessageIcon::Warning);
    QCOMPARE(told.buttons, MessageButtons(MessageButton::Ok));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    // The startup goes on to show the first card of the unchanged file.
    QCOMPARE(f.cardLines().at(1), QStringLiteral("Иванов"));
}

void TestFileOpen::tornCardIsPutBackBeforeTheFirstCardIsShown()
{
    // A window killed while it wrote the first card over: the next start shows the card as it
    // was, never the half-written one, and says nothing.
    FormFixture f;
    const QList<CardRecord> cards = FormFixture::cards({{"Иванов", "Иван"}, {"Петров", "Пётр"}});
    f.writeCards(cards);
    const QString name = f.path("kardoli.kcf");
    CardRecord edited = FormFixture::cards({{"Яковлев", "Яков"}}).first();
    edited.setText(CardField::Organization, QStringLiteral("Новая организация"));
    // Record number 0 makes the edited bytes the ones a write over card 0 would put there.
    edited.setRecordNo(0);
    // The journal holds the original bytes of card 0 and the edited bytes, for a write at offset 0
    // of a two-card file, so it matches the file and must be acted on.
    QCOMPARE(writejournal::begin(name, 0, 2 * 736, cards.first().bytes(), edited.bytes()), 0);
    QFile file(name);
    QVERIFY(file.open(QIODevice::ReadWrite));
    const QByteArray before = file.readAll();
    QVERIFY(file.seek(0));
    // The new organisation written, the new names not yet.
    QCOMPARE(file.write(edited.bytes().toByteArray().left(200)), qint64(200));
    file.close();
    f.start(StartupMode::First);

    QVERIFY(f.dialogs.messages.isEmpty());
    QCOMPARE(f.cardLines().at(0), QString());
    QCOMPARE(f.cardLines().at(1), QStringLiteral("Иванов"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    // Once the card is put back the journal file is removed, and no message is shown.
    QVERIFY(!QFileInfo::exists(writejournal::journalName(name)));
}

QTEST_MAIN(TestFileOpen)
#include "test_fileopen.moc"
