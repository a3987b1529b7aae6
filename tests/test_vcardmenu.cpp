// The vCard items of the File menu, driven in the real window.

#include "interchange/vcardwriter.h"
#include "tests/formfixture.h"
#include "ui/cardlistview.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTest>

#include <sys/stat.h>

namespace {

// The three cards written to the card file, in this order. The list shows them sorted as Антонов,
// Борисов, Фёдоров, which is indices 1, 2 and 0. Any texts left out of an entry keep their
// defaults.
const QList<CardTexts> StoredCards{
    {"Фёдоров", "Фёдор", "ООО «Ромашка»", "", "", "+7 495 1", "", "12.03.1970", "f@r.ru"},
    {"Антонов", "Антон"},
    {"Борисов", "Борис", "", "", "ул. Ленина, 1;\r\nМосква"},
};

// Clicks the centre of the row's visual rectangle with Ctrl held, which adds that row to the
// selection without clearing the rows already selected.
void ctrlClickLine(CardListView* list, int row)
{
    const QRect place = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, place.center());
}

} // namespace

class TestVCardMenu : public QObject
{
    Q_OBJECT
private slots:
    void itemsFollowTheHtmlItem()
    {
        FormFixture f;
        f.writeCards(FormFixture::cards(StoredCards));
        f.start();
        // Collects the object names of the File menu's actions in their menu order.
        auto* fileMenu = f.child<QMenu>("N1");
        QStringList names;
        for (QAction* item : fileMenu->actions())
            names << item->objectName();
        const qsizetype html = names.indexOf("HTML1");
        // The three actions must be next to one another, starting at HTML1.
        QCOMPARE(names.mid(html, 3), (QStringList{"HTML1", "VCardExport", "VCardImport"}));
        QCOMPARE(f.action("VCardExport")->text(), QStringLiteral("Экспорт в vCard…"));
        QCOMPARE(f.action("VCardImport")->text(), QStringLiteral("Импорт из vCard…"));
    }

    void exportWritesTheSelectedLinesInListOrder()
    {
        FormFixture f;
        const QList<CardRecord> cards = FormFixture::cards(StoredCards);
        f.writeCards(cards);
        f.start(StartupMode::All);
        // StartupMode::All lists every card, sorted by name.
        QCOMPARE(f.listLines(), (QStringList{"Антонов Антон", "Борисов Борис", "Фёдоров Фёдор"}));
        auto* list = f.child<CardListView>("RxEdit1");
        list->clearSelection();
        // Selects the Фёдоров row first and then the Антонов row, so that the click order is the
        // reverse of the list order.
        ctrlClickLine(list, 2);
        ctrlClickLine(list, 0);

        // Queues the path the save dialog will return.
        f.dialogs.answerSaveFile(f.path("out.vcf"));
        f.action("VCardExport")->trigger();

        QCOMPARE(f.dialogs.saveRequests.size(), 1);
        const FileDialogRequest& request = f.dialogs.saveRequests.first();
        QCOMPARE(request.nameFilters, QStringLiteral("vCard (*.vcf)"));
        QCOMPARE(request.defaultSuffix, QStringLiteral("vcf"));
        // The first dialog suggests kardoli.vcf in the card file's own directory.
        QCOMPARE(request.initialName, f.path("kardoli.vcf"));
        // When it is done, the window says where the cards went and how many.
        QCOMPARE(f.dialogs.messages.size(), 1);
        const MessageBoxRequest& done = f.dialogs.messages.first();
        QCOMPARE(done.text,
                 QStringLiteral("В файл \"%1\" записано визиток: 2.").arg(f.path("out.vcf")));
        QCOMPARE(done.caption, QStringLiteral("Экспорт в vCard"));
        QCOMPARE(done.icon, MessageIcon::Information);
        QCOMPARE(done.buttons, MessageButton::Ok);
        // One progress dialog, which ends having counted both cards.
        QCOMPARE(f.dialogs.progresses.size(), 1);
        QCOMPARE(f.dialogs.progresses.first().request.caption, QStringLiteral("Экспорт в vCard"));
        QCOMPARE(f.dialogs.progresses.first().request.text,
                 QStringLiteral("Запись визиток в файл \"%1\"…").arg(f.path("out.vcf")));
        QCOMPARE(f.dialogs.progresses.first().done, 2);
        // The cards are written in list order, Антонов (cards[1]) then Фёдоров (cards[0]), not in
        // click order.
        QCOMPARE(f.readFile("out.vcf"), writeVCards({cards[1], cards[0]}));

        // The dialog offers the chosen file the next time.
        f.action("VCardExport")->trigger();
        // The second dialog suggests the file that was chosen the first time.
        QCOMPARE(f.dialogs.saveRequests.at(1).initialName, f.path("out.vcf"));
    }

    void exportWithoutSelectionWritesEveryLine()
    {
        FormFixture f;
        const QList<CardRecord> cards = FormFixture::cards(StoredCards);
        f.writeCards(cards);
        f.start(StartupMode::All);
        f.child<CardListView>("RxEdit1")->clearSelection();
        f.dialogs.answerSaveFile(f.path("all.vcf"));
        f.action("VCardExport")->trigger();
        // With nothing selected, every line is exported, in list order: indices 1, 2 and 0.
        QCOMPARE(f.readFile("all.vcf"), writeVCards({cards[1], cards[2], cards[0]}));
    }

    // Another program rewrote the file since it was listed, its cards in another order: each
    // line still exports its own card, found by its names, and a line whose card is gone none.
    void exportAfterTheFileChangedFindsEachLinesCard()
    {
        FormFixture f;
        const QList<CardRecord> cards = FormFixture::cards(StoredCards);
        f.writeCards(cards);
        f.start(StartupMode::All);
        f.child<CardListView>("RxEdit1")->clearSelection();
        // The new file holds Борисов and Фёдоров, renumbered 0 and 1. The Антонов line no longer
        // has a card.
        QList<CardRecord> reordered{cards[2], cards[0]};
        reordered[0].setRecordNo(0);
        reordered[1].setRecordNo(1);
        f.writeFile("kardoli.kcf", FormFixture::bytesOf(reordered));
        f.dialogs.answerSaveFile(f.path("all.vcf"));
        f.action("VCardExport")->trigger();
        // The Антонов line adds nothing. The other two lines are written in list order, which here
        // matches the new file's order.
        QCOMPARE(f.readFile("all.vcf"), writeVCards({reordered[0], reordered[1]}));
        QCOMPARE(f.dialogs.messages.last().text,
                 QStringLiteral("В файл \"%1\" записано визиток: 2.").arg(f.path("all.vcf")));
    }

    void exportOfAnEmptyListSaysSoAndAsksForNoFile()
    {
        FormFixture f;
        f.writeCards({});
        // An empty file started with StartupMode::None leaves the list empty.
        f.start(StartupMode::None);
        f.action("VCardExport")->trigger();
        // With nothing to export, the save dialog is never opened; only the message is shown.
        QCOMPARE(f.dialogs.saveRequests.size(), 0);
        QCOMPARE(f.dialogs.messages.size(), 1);
        QCOMPARE(f.dialogs.messages.last().text,
                 QStringLiteral("В списке нет визиток для экспорта."));
        QCOMPARE(f.dialogs.messages.last().caption, QStringLiteral("Экспорт в vCard"));
    }

    void exportToAFolderThatIsNotThereTellsWhy()
    {
        FormFixture f;
        f.writeCards(FormFixture::cards(StoredCards));
        f.start(StartupMode::All);
        const QString target = f.path("missing/out.vcf");
        f.dialogs.answerSaveFile(target);
        f.action("VCardExport")->trigger();
        QCOMPARE(f.dialogs.messages.size(), 1);
        const MessageBoxRequest& shown = f.dialogs.messages.first();
        // The message gives the path and the system's reason, in Russian.
        QCOMPARE(shown.text,
                 QStringLiteral("Не удалось записать файл \"%1\": Файл или папка не существует.")
                     .arg(target));
        QCOMPARE(shown.caption, QStringLiteral("Экспорт в vCard"));
        QCOMPARE(shown.icon, MessageIcon::Error);
        QCOMPARE(shown.buttons, MessageButton::Ok);
    }

    // A link to the card file chosen as the vCard file: the cards are not written over.
    void exportOverTheCardFileIsRefused()
    {
        FormFixture f;
        f.writeCards(FormFixture::cards(StoredCards));
        f.start(StartupMode::All);
        const QByteArray before = f.readFile();
        const QString target = f.path("cards.vcf");
        // The chosen vCard path is a symbolic link to the card file.
        QVERIFY(QFile::link(f.path("kardoli.kcf"), target));
        f.dialogs.answerSaveFile(target);
        f.action("VCardExport")->trigger();
        QCOMPARE(f.dialogs.messages.size(), 1);
        const MessageBoxRequest& shown = f.dialogs.messages.first();
        QVERIFY2(shown.text.startsWith(
                     QStringLiteral("Не удалось записать файл \"%1\": это файл с визитками \"")
                         .arg(target)),
                 qPrintable(shown.text));
        // The message names the card file the link points to and says that it will not be
        // replaced.
        QVERIFY2(shown.text.endsWith(QStringLiteral("kardoli.kcf\", он не будет заменён.")),
                 qPrintable(shown.text));
        QCOMPARE(shown.caption, QStringLiteral("Экспорт в vCard"));
        QCOMPARE(shown.icon, MessageIcon::Error);
        QCOMPARE(f.readFile(), before);
        // Neither the card file nor the link was written over.
        QVERIFY(QFileInfo(target).isSymLink());
    }

    void importAddsCardsSaysWhatHappenedAndListsAll()
    {
        FormFixture f;
        f.writeCards(FormFixture::cards(StoredCards));
        // The first vCard card repeats a stored card. The second is new.
        f.writeFile("in.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Антонов;Антон;;;\r\nEND:VCARD\r\n"
                              "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Алексеев;Алексей;;;\r\n"
                              "TEL:111\r\nEND:VCARD\r\n");
        // Starts with StartupMode::Last, so the checks below show that the list covers every card
        // after the import.
        f.start(StartupMode::Last);
        f.dialogs.answerFile(f.path("in.vcf"));
        f.action("VCardImport")->trigger();

        QCOMPARE(f.dialogs.fileRequests.size(), 1);
        QCOMPARE(f.dialogs.fileRequests.first().nameFilters,
                 QStringLiteral("vCard (*.vcf *.vcard);;Все файлы (*)"));
        QCOMPARE(f.dialogs.messages.size(), 1);
        const MessageBoxRequest& shown = f.dialogs.messages.first();
        QCOMPARE(shown.text, QStringLiteral("Добавлено визиток: 1.\nПропущено: 1.\n"
                                            "  Антонов Антон: такая визитка уже есть"));
        QCOMPARE(shown.caption, QStringLiteral("Импорт из vCard"));
        QCOMPARE(shown.icon, MessageIcon::Information);
        QCOMPARE(f.readCards().size(), 4);
        QCOMPARE(f.readCards().last().text(CardField::Surname), QStringLiteral("Алексеев"));
        // The new card is appended as the fourth record, numbered 3.
        QCOMPARE(f.readCards().last().recordNo(), 3);
        QVERIFY(f.child<QAbstractButton>("BitBtn15")->isChecked());
        // Every card is listed, including the new one, in sorted order.
        QCOMPARE(f.listLines(), (QStringList{"Алексеев Алексей", "Антонов Антон", "Борисов Борис",
                                             "Фёдоров Фёдор"}));
    }

    void aVCardFileHandedToTheProgramIsImportedWhenTheUserAgrees_data()
    {
        QTest::addColumn<MessageButton>("answer");
        QTest::addColumn<int>("cards");
        QTest::newRow("yes") << MessageButton::Yes << 4;
        QTest::newRow("no") << MessageButton::No << 3;
    }

    void aVCardFileHandedToTheProgramIsImportedWhenTheUserAgrees()
    {
        QFETCH(MessageButton, answer);
        QFETCH(int, cards);
        FormFixture f;
        f.writeCards(FormFixture::cards(StoredCards));
        f.writeFile("in.vcf", "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Ким;Ли\r\nEND:VCARD\r\n");
        f.start();
        // Queues the answer the question box will get.
        f.dialogs.answerMessage(answer);
        // The import is offered for a file given to the program, and it runs only if the user
        // answers Yes.
        f.form->offerVCardImport(f.path("in.vcf"));
        const MessageBoxRequest& asked = f.dialogs.messages.first();
        QCOMPARE(asked.text,
                 QStringLiteral("Добавить визитки из файла \"%1\" в файл визиток \"kardoli.kcf\"?")
                     .arg(f.path("in.vcf")));
        QCOMPARE(asked.caption, QStringLiteral("Импорт из vCard"));
        QCOMPARE(asked.icon, MessageIcon::Question);
        // Yes is the default button, so accepting the question with Enter imports.
        QCOMPARE(asked.defaultButton, MessageButton::Yes);
        // Yes adds Ким as a fourth card. No leaves the three stored cards.
        QCOMPARE(f.readCards().size(), cards);
    }

    // A FIFO nobody writes to is refused at once; the window does not wait for a writer.
    void importOfAFifoIsRefusedAtOnce()
    {
        FormFixture f;
        const QByteArray before = FormFixture::bytesOf(FormFixture::cards(StoredCards));
        f.writeFile("kardoli.kcf", before);
        f.start();
        // Opening a FIFO for reading with no writer blocks under POSIX, so the import has to
        // notice the file type before it opens the file; otherwise the test would hang.
        QCOMPARE(::mkfifo(QFile::encodeName(f.path("pipe.vcf")).constData(), 0600), 0);
        f.dialogs.answerFile(f.path("pipe.vcf"));
        f.action("VCardImport")->trigger();
        QCOMPARE(f.dialogs.messages.size(), 1);
        QCOMPARE(
            f.dialogs.messages.first().text,
            QStringLiteral("Не удалось прочитать файл \"%1\": это не обычный файл (канал (FIFO)).")
                .arg(f.path("pipe.vcf")));
        QCOMPARE(f.dialogs.messages.first().caption, QStringLiteral("Импорт из vCard"));
        QCOMPARE(f.dialogs.messages.first().icon, MessageIcon::Error);
        // The card file is left untouched.
        QCOMPARE(f.readFile(), before);
    }

    void importOfSomethingElseAddsNothing()
    {
        FormFixture f;
        const QByteArray before = FormFixture::bytesOf(FormFixture::cards(StoredCards));
        f.writeFile("kardoli.kcf", before);
        f.writeFile("notes.txt", "Просто текст, не визитки.\n");
        f.start();
        const QStringList linesBefore = f.listLines();
        f.dialogs.answerFile(f.path("notes.txt"));
        f.action("VCardImport")->trigger();
        QCOMPARE(f.dialogs.messages.size(), 1);
        // A file with no vCard in it gets one error message that says nothing was added.
        QCOMPARE(f.dialogs.messages.first().text,
                 QStringLiteral("Файл \"%1\" не содержит визиток в формате vCard.\n"
                                "Ничего не добавлено.")
                     .arg(f.path("notes.txt")));
        QCOMPARE(f.dialogs.messages.first().icon, MessageIcon::Error);
        QCOMPARE(f.readFile(), before);
        // The list keeps its lines.
        QCOMPARE(f.listLines(), linesBefore);
    }

    void itemsWaitWhileACardIsEditedOrAdded_data()
    {
        QTest::addColumn<QByteArray>("button");
        QTest::newRow("edit") << QByteArray("SpdBtnEdit");
        QTest::newRow("add") << QByteArray("BitBtnAdd");
    }

    void itemsWaitWhileACardIsEditedOrAdded()
    {
        QFETCH(QByteArray, button);
        FormFixture f;
        f.writeCards(FormFixture::cards(StoredCards));
        f.start();
        // Both items are enabled before the button is pressed.
        QVERIFY(f.action("VCardExport")->isEnabled());
        QVERIFY(f.action("VCardImport")->isEnabled());
        // While a card is being edited or added, both items are disabled.
        f.click(button.constData());
        QVERIFY(!f.action("VCardExport")->isEnabled());
        QVERIFY(!f.action("VCardImport")->isEnabled());
        // Both items are enabled again after SpdBtnKardoli is clicked.
        f.click("SpdBtnKardoli");
        QVERIFY(f.action("VCardExport")->isEnabled());
        QVERIFY(f.action("VCardImport")->isEnabled());
    }

    void cancellingTheDialogsDoesNothing()
    {
        FormFixture f;
        const QByteArray before = FormFixture::bytesOf(FormFixture::cards(StoredCards));
        f.writeFile("kardoli.kcf", before);
        f.start(StartupMode::All);
        // No answer is queued for either dialog, and the test treats this as cancelling both.
        f.action("VCardExport")->trigger();
        f.action("VCardImport")->trigger();
        QCOMPARE(f.dialogs.messages.size(), 0);
        QCOMPARE(f.readFile(), before);
        // No vCard file was created and the card file is unchanged.
        QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files), QStringList{"kardoli.kcf"});
    }
};

// Creates a QApplication, which the real window and its widgets need.
QTEST_MAIN(TestVCardMenu)
#include "test_vcardmenu.moc"
