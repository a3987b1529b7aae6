/*
 * Drives the card window through adding, editing and deleting cards. Each test then checks the
 * bytes in the card file, the message boxes shown and the window's state. A test writes a card
 * file, starts the window in a StartupMode, clicks buttons by object name and fills editors by
 * index. Refused saves are recognised by a single message box, an unchanged card count and the
 * window still in Add. Deletes are checked against data.bak as well as the card file.
 */
#include "tests/formfixture.h"
#include "tests/testfiles.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QTest>

namespace {

// Two cards share the surname "Иванов", and the second has empty given names, so the "surname
// only" duplicate row finds a match.
QList<CardTexts> fiveTexts()
{
    return {{"Иванов", "Иван", "Рога и копыта"},
            {"Петров", "Пётр"},
            {"Жуков", "Олег", "Порт"},
            {"Иванов", ""},
            {"Smith", "John"}};
}

// Sets editor i to texts[i]. A null QString skips that editor so it keeps what it shows, while an
// empty string would overwrite it.
void fillEditors(FormFixture& f, const QStringList& texts)
{
    for (int i = 0; i < texts.size(); ++i)
        if (!texts.at(i).isNull())
            f.setEditor(i, texts.at(i));
}

// Fails the test unless exactly one box was shown. All shown texts are joined by " | " so a stray
// extra box is visible in the failure output.
MessageBoxRequest onlyMessage(const FormFixture& f)
{
    if (f.dialogs.messages.size() != 1)
        testfiles::fail(QStringLiteral("expected one message box, shown: %1")
                            .arg(messageTexts(f.dialogs).join(QLatin1String(" | "))));
    return f.dialogs.messages.first();
}

} // namespace

class TestSaving : public QObject
{
    Q_OBJECT
private slots:
    void addedCardIsAppended();
    void surnameIsRequired_data();
    void surnameIsRequired();
    void duplicatesAreRefused_data();
    void duplicatesAreRefused();
    void textsAreCutToFieldWidths();
    void editInPlaceMayTakeOtherNames();
    void unstorableCharacterIsRefused();
    void cardSavedUnchangedKeepsItsBytes_data();
    void cardSavedUnchangedKeepsItsBytes();
    void deleteRenumbersCards();
    void deleteOnlyCard();
    void deleteIsCancelledByDefault();
    void failedDeleteLeavesCardFile();
};

void TestSaving::addedCardIsAppended()
{
    FormFixture f;
    const QList<CardRecord> before = FormFixture::cards(fiveTexts());
    f.writeCards(before);
    f.start(StartupMode::First);
    // Checked before adding, so the check after saving shows that saving unchecks it.
    f.child<QAbstractButton>("BitBtn15")->setChecked(true);
    f.click("BitBtnAdd");
    // Editor order differs from the record's. Editor 0's text lands third in CardTexts, and
    // editors 1 and 2 hold the names. Null entries leave an editor's placeholder in place.
    fillEditors(f, {"ООО Ромашка", "Жаров", "Антон", QString(), "Москва,\nул. Мира, 1", QString(),
                    QString(), "1 мая", "zharov@mail.ru"});
    f.click("SpdBtnWrite");

    const QList<CardRecord> after = f.readCards();
    QCOMPARE(after.size(), 6);
    // The first five records are unchanged: the card is appended at the end, not sorted in.
    QCOMPARE(after.mid(0, 5), before);
    // A fresh record: placeholders stored empty, CR LF line breaks, spare bytes zero.
    CardTexts added{"Жаров", "Антон", "ООО Ромашка",   "", "Москва,\r\nул. Мира, 1", "",
                    "",      "1 мая", "zharov@mail.ru"};
    // Record number 5, the sixth slot.
    QCOMPARE(after.last(), FormFixture::card(added, 5));
    QCOMPARE(f.readFile().size(), 6 * 736);

    // Back to viewing, on the tab of the new card's initial, listing that letter.
    QCOMPARE(f.form->session().state(), CardSession::State::View);
    QVERIFY(f.child<QAbstractButton>("SpdBtnKardoli")->isChecked());
    QVERIFY(!f.child<QAbstractButton>("BitBtn15")->isChecked());
    // The tab of the new card's initial, the one whose list shows both Ж surnames.
    QCOMPARE(f.activeTab(), 6);
    QCOMPARE(f.listLines(), QStringList({"Жаров Антон", "Жуков Олег"}));
    QCOMPARE(f.cardLines().at(1), QStringLiteral("Жаров"));
}

// Both an empty editor and one still showing the placeholder "Фамилия" count as no surname.
void TestSaving::surnameIsRequired_data()
{
    QTest::addColumn<QString>("surname");
    QTest::newRow("empty") << "";
    QTest::newRow("placeholder") << "Фамилия";
}

void TestSaving::surnameIsRequired()
{
    QFETCH(QString, surname);
    FormFixture f;
    f.writeCards(FormFixture::cards(fiveTexts()));
    f.start(StartupMode::First);
    f.click("BitBtnAdd");
    f.setEditor(1, surname);
    f.click("SpdBtnWrite");
    const MessageBoxRequest shown = onlyMessage(f);
    QCOMPARE(shown.text, QStringLiteral("Вы не ввели фамилию..."));
    QCOMPARE(shown.caption, QStringLiteral("Внимание!"));
    QCOMPARE(shown.icon, MessageIcon::Question);
    QCOMPARE(shown.buttons, MessageButtons(MessageButton::Ok));
    QCOMPARE(f.readCards().size(), 5);
    QCOMPARE(f.form->session().state(), CardSession::State::Add);
    // The editor keeps what was typed, placeholder included.
    QCOMPARE(f.form->editorText(1), surname);
}

void TestSaving::duplicatesAreRefused_data()
{
    QTest::addColumn<QString>("surname");
    QTest::addColumn<QString>("givenNames");
    QTest::addColumn<QString>("message");
    // The message joins surname and given names with one blank and frames them with "\n\r". With
    // no given names the blank stays, as in "Иванов \n\r".
    QTest::newRow("same names") << "Петров"
                                << "Пётр"
                                << "Визитка для \n\rПетров Пётр\n\r уже существует.";
    // The names are joined without a blank on both sides.
    QTest::newRow("joined names") << "Петро"
                                  << "вПётр"
                                  << "Визитка для \n\rПетро вПётр\n\r уже существует.";
    // Matches the fourth card, whose given names are empty.
    QTest::newRow("surname only") << "Иванов"
                                  << ""
                                  << "Визитка для \n\rИванов \n\r уже существует.";
}

void TestSaving::duplicatesAreRefused()
{
    QFETCH(QString, surname);
    QFETCH(QString, givenNames);
    QFETCH(QString, message);
    FormFixture f;
    f.writeCards(FormFixture::cards(fiveTexts()));
    f.start(StartupMode::First);
    f.click("BitBtnAdd");
    f.setEditor(1, surname);
    f.setEditor(2, givenNames);
    f.click("SpdBtnWrite");
    const MessageBoxRequest shown = onlyMessage(f);
    QCOMPARE(shown.text, message);
    QCOMPARE(shown.caption, QStringLiteral("Внимание!"));
    QCOMPARE(shown.icon, MessageIcon::Question);
    QCOMPARE(f.readCards().size(), 5);
    QCOMPARE(f.form->session().state(), CardSession::State::Add);
}

void TestSaving::textsAreCutToFieldWidths()
{
    FormFixture f;
    // An empty card file, so the new card becomes record 0.
    f.writeFile("kardoli.kcf", {});
    f.start(StartupMode::None);
    f.click("BitBtnAdd");
    // 250 letters go into the address editor and 25 digits into editor 7. The stored fields come
    // back as the first 200 and the first 20.
    fillEditors(f, {QString(), "Орлов", QString(), QString(), QString(250, u'а'), QString(),
                    QString(), QString(25, '9')});
    f.click("SpdBtnWrite");
    const CardRecord stored = f.readCards().value(0);
    QCOMPARE(stored.text(CardField::Address), QString(200, u'а'));
    QCOMPARE(stored.text(CardField::BirthDate), QString(20, '9'));
    QCOMPARE(stored.recordNo(), 0);
    // The card view also shows the cut text, not what was typed.
    QCOMPARE(f.cardLines().at(4), QString(200, u'а'));
}

void TestSaving::editInPlaceMayTakeOtherNames()
{
    FormFixture f;
    QList<CardRecord> cards = FormFixture::cards(fiveTexts());
    f.writeCards(cards);
    f.start(StartupMode::None);
    // The Ж tab selects Жуков, record 2.
    f.chooseTab("Ж");
    QCOMPARE(f.form->session().currentRecordNo(), 2);
    f.click("SpdBtnEdit");
    f.setEditor(1, "Петров");
    f.setEditor(2, "Пётр");
    f.click("SpdBtnWrite");
    // No duplicate message, although "Петров Пётр" already exists as record 1: a card edited in
    // place may take another card's names.
    QVERIFY(f.dialogs.messages.isEmpty());
    // Only the names change; the third text, "Порт", is kept.
    cards[2] = FormFixture::card({"Петров", "Пётр", "Порт"}, 2);
    QCOMPARE(f.readCards(), cards);
    QCOMPARE(f.listLines(), QStringList({"Петров Пётр", "Петров Пётр"}));
}

void TestSaving::unstorableCharacterIsRefused()
{
    FormFixture f;
    f.writeCards(FormFixture::cards(fiveTexts()));
    f.start(StartupMode::First);
    f.click("BitBtnAdd");
    f.setEditor(1, "Орлов");
    f.setEditor(6, "Любит ☕");
    f.click("SpdBtnWrite");
    const MessageBoxRequest shown = onlyMessage(f);
    // The message names the field by its label and quotes the character it cannot store.
    QVERIFY(shown.text.contains(QStringLiteral("«Коментарии»")));
    QVERIFY(shown.text.contains(QStringLiteral("☕")));
    QCOMPARE(shown.caption, QStringLiteral("Внимание!"));
    QCOMPARE(f.readCards().size(), 5);
    QCOMPARE(f.form->session().state(), CardSession::State::Add);
}

void TestSaving::cardSavedUnchangedKeepsItsBytes_data()
{
    QTest::addColumn<QByteArray>("stored"); // Windows-1251, put into each field in turn
    // "\x32" is the digit 2, written as an escape because "\xA0" followed directly by "2" would be
    // read as one hex escape.
    QTest::newRow("non-breaking spaces") << QByteArray("1\xA0\xA0\x32 \xA0");
    QTest::newRow("lone line feed") << QByteArray("a\nb");
    QTest::newRow("lone carriage return") << QByteArray("a\rb");
    QTest::newRow("tab and trailing blank") << QByteArray("a\tb ");
    QTest::newRow("undefined byte") << QByteArray("a\x98");
}

void TestSaving::cardSavedUnchangedKeepsItsBytes()
{
    // Opening a card for editing and saving it with no change must not change a byte, even
    // where the text boxes would hand a character back changed.
    QFETCH(QByteArray, stored);
    FormFixture f;
    CardRecord card = FormFixture::card({"Иванов", "Иван"}, 0);
    // Seven fields, all but surname and given names, get the raw bytes.
    for (CardField field :
         {CardField::Organization, CardField::Position, CardField::Phone, CardField::BirthDate,
          CardField::EMail, CardField::Address, CardField::Comments})
        card.setRawText(field, stored);
    f.writeCards({card});
    f.start(StartupMode::First);
    f.click("SpdBtnEdit");
    f.click("SpdBtnWrite");
    QVERIFY(f.dialogs.messages.isEmpty());
    // The expected file is built from the raw bytes, so any re-encoding of them on save makes this
    // comparison fail.
    QCOMPARE(f.readFile(), FormFixture::bytesOf({card}));

    // A field that is changed is saved from its editor; the others keep their bytes.
    f.click("SpdBtnEdit");
    // Editor 3 is the Position field, as the expected card below shows.
    f.setEditor(3, "Инженер");
    f.click("SpdBtnWrite");
    card.setText(CardField::Position, QStringLiteral("Инженер"));
    QCOMPARE(f.readFile(), FormFixture::bytesOf({card}));
}

void TestSaving::deleteRenumbersCards()
{
    FormFixture f;
    const QList<CardRecord> before = FormFixture::cards(fiveTexts());
    f.writeCards(before);
    f.start(StartupMode::None);
    f.chooseTab("Ж");
    QCOMPARE(f.form->session().currentRecordNo(), 2);
    f.dialogs.answerMessage(MessageButton::Ok);
    // Ok is queued before the click, so the confirmation answers itself.
    f.click("BitBtnDel");

    const QList<CardRecord> after = f.readCards();
    QCOMPARE(after.size(), 4);
    const QList<CardRecord> backup = f.readCards("data.bak");
    // data.bak holds the four remaining cards with their old record numbers: 0, 1, 3 and 4.
    QCOMPARE(backup, QList<CardRecord>({before[0], before[1], before[3], before[4]}));
    for (int i = 0; i < 4; ++i) {
        CardRecord renumbered = backup[i];
        // The card file holds the same four cards renumbered 0 to 3. For example, the Иванов with
        // empty given names moves from 3 to 2.
        renumbered.setRecordNo(i);
        QCOMPARE(after[i], renumbered);
    }
    // The tab's letter is listed again: no card is left for it.
    QVERIFY(f.listLines().isEmpty());
    // The open file's count follows the delete without reopening.
    QCOMPARE(f.form->session().file().recordCount(), 4);
}

void TestSaving::deleteOnlyCard()
{
    FormFixture f;
    f.writeCards(FormFixture::cards({{"Орлов", "Олег"}}));
    f.start(StartupMode::First);
    f.dialogs.answerMessage(MessageButton::Ok);
    f.click("BitBtnDel");
    // Deleting the only card leaves an empty card file and an empty data.bak, and all nine card
    // lines blank.
    QCOMPARE(QFileInfo(f.path("kardoli.kcf")).size(), 0);
    QVERIFY(QFileInfo::exists(f.path("data.bak")));
    QCOMPARE(QFileInfo(f.path("data.bak")).size(), 0);
    QVERIFY(f.listLines().isEmpty());
    QCOMPARE(f.cardLines(), QStringList(9, QString()));
}

void TestSaving::deleteIsCancelledByDefault()
{
    FormFixture f;
    const QByteArray before = FormFixture::bytesOf(FormFixture::cards(fiveTexts()));
    f.writeFile("kardoli.kcf", before);
    f.start(StartupMode::First);
    // No answer is queued, so the box's default button decides.
    f.click("BitBtnDel");
    const MessageBoxRequest shown = onlyMessage(f);
    QCOMPARE(shown.text, QStringLiteral("Сейчас выбранная визитка будет удалена.\nПродолжить?"));
    QCOMPARE(shown.caption, QStringLiteral("Внимание!"));
    QCOMPARE(shown.icon, MessageIcon::Warning);
    QCOMPARE(shown.buttons, MessageButton::Ok | MessageButton::Cancel);
    // Cancel is the default, so the file stays as it was and no data.bak appears.
    QCOMPARE(shown.defaultButton, MessageButton::Cancel);
    QCOMPARE(f.readFile(), before);
    QVERIFY(!QFileInfo::exists(f.path("data.bak")));
    QCOMPARE(f.cardLines().at(1), QStringLiteral("Иванов"));
}

void TestSaving::failedDeleteLeavesCardFile()
{
    FormFixture f;
    const QByteArray before = FormFixture::bytesOf(FormFixture::cards(fiveTexts()));
    f.writeFile("kardoli.kcf", before);
    // The work file cannot be written where a folder of that name stands.
    QVERIFY(QDir(f.dir.path()).mkdir("data.bak"));
    f.start(StartupMode::First);
    f.dialogs.answerMessage(MessageButton::Ok);
    f.click("BitBtnDel");
    // Two boxes: the confirmation, then the error naming data.bak.
    QCOMPARE(f.dialogs.messages.size(), 2);
    QCOMPARE(f.dialogs.messages.last().caption, QStringLiteral("Кардолия"));
    QCOMPARE(f.dialogs.messages.last().icon, MessageIcon::Error);
    QVERIFY(f.dialogs.messages.last().text.contains("data.bak"));
    QCOMPARE(f.readFile(), before);
    // The card file is still open and in use.
    f.chooseTab("П");
    QCOMPARE(f.listLines(), QStringList({"Петров Пётр"}));
}

QTEST_MAIN(TestSaving)
#include "test_saving.moc"
