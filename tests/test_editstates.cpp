/*
 * Drives the main form through FormFixture to check how the view, edit and add states change which
 * buttons, actions and editors are shown or enabled, what the nine editors hold, and what reaches
 * the card file. Each test writes card files, starts the form, clicks buttons or triggers actions
 * by object name, and queues answers on f.dialogs before the call that may ask. f.dialogs.messages
 * then records which messages were shown. Comparing the file with FormFixture::bytesOf proves that
 * nothing was written. Editors are made on first opening, so tests reach them only after entering
 * the edit or add state.
 */
#include "tests/formfixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

namespace {

// The texts the editors show for empty fields, in editor order, where the organization comes first
// although FormFixture::cards takes the surname first. editFillsEditorsFromCard bears out this
// order.
const QStringList Placeholders{"Организация", "Фамилия",    "Имя Отчество",  "Должность", "Адрес",
                               "Телефон",     "Коментарии", "Дата рождения", "E-Mail"};

QList<CardRecord> twoCards()
{
    // One full card with a CR LF address and an empty comment, and one with only a surname and
    // given names. Both surnames begin with И, so tab "И" lists both.
    return FormFixture::cards({
        {"Иванов", "Иван Петрович", "ООО Ромашка", "Директор", "Москва,\r\nул. Мира, 1",
         "123-45-67", "", "01.01.1970", "ivanov@mail.ru"},
        {"Ильин", "Илья"},
    });
}

// Reads through the form rather than the widgets, so it also works before the editors exist, when
// editorText gives empty strings.
QStringList editorTexts(const TForm1& form)
{
    QStringList texts;
    for (int i = 0; i < 9; ++i)
        texts << form.editorText(i);
    return texts;
}

} // namespace

class TestEditStates : public QObject
{
    Q_OBJECT
private slots:
    void stateTable_data();
    void stateTable();
    void editFillsEditorsFromCard();
    void typingLimits();
    void returningDropsEdits();
    void editAndDeleteNeedCardOnView();
    void clearEmptiesEditors();
    void addStateKeepsBrowsing();
    void returnWithEmptyFileReportsFailedRead();
    void closingWhileEditingAsks();
    void fileCommandsWaitForEditors_data();
    void fileCommandsWaitForEditors();
    void tabSkipsCoveredButtons();
    void mailEditorRefusesWhatPassesItsLimit();
    void editorsAreBuiltOnFirstUse();
};

void TestEditStates::stateTable_data()
{
    QTest::addColumn<QString>("state");
    QTest::newRow("view") << "view";
    QTest::newRow("edit") << "edit";
    QTest::newRow("add") << "add";
}

void TestEditStates::stateTable()
{
    QFETCH(QString, state);
    // Both cards are listed on tab "И". The row decides whether Edit, Add or neither is clicked.
    FormFixture f;
    f.writeCards(twoCards());
    f.start(StartupMode::None);
    f.chooseTab("И");
    QCOMPARE(f.listLines().size(), 2);
    if (state == "edit")
        f.click("SpdBtnEdit");
    else if (state == "add")
        f.click("BitBtnAdd");
    const bool view = state == "view";
    const bool edit = state == "edit";

    // The add state also checks the edit button, so only viewing checks SpdBtnKardoli.
    QCOMPARE(f.child<QAbstractButton>("SpdBtnKardoli")->isChecked(), view);
    QCOMPARE(f.child<QAbstractButton>("SpdBtnEdit")->isChecked(), !view);
    // The editors are built when first opened: in the view state they are hidden or not yet made.
    for (int i = 1; i <= 9; ++i) {
        const auto* editor = f.form->findChild<QWidget*>("E" + QString::number(i));
        QCOMPARE(editor && editor->isVisible(), !view);
    }
    QCOMPARE(f.cardLines().at(1), view ? QStringLiteral("Иванов") : QString());
    if (state == "add")
        QCOMPARE(editorTexts(*f.form), Placeholders);
    if (edit)
        QCOMPARE(f.form->editorText(1), QStringLiteral("Иванов"));
    QCOMPARE(f.child("BitBtnDel")->isVisible(), view);
    QCOMPARE(f.child("BitBtnAdd")->isVisible(), view);
    QVERIFY(f.child("SpdBtnClear")->isVisible());
    QVERIFY(f.child("SpdBtnWrite")->isVisible());
    QCOMPARE(f.child("BitBtn15")->isEnabled(), view);
    // Leaving or replacing the card file is offered only while no editor is open.
    for (const char* item : {"N3", "N4", "N7"})
        QCOMPARE(f.action(item)->isEnabled(), view);
    for (const char* item : {"P1", "P2", "P6"})
        QCOMPARE(f.action(item)->isVisible(), view);
    QVERIFY(f.action("C10")->isVisible());
    // These stay usable in the add state, which addStateKeepsBrowsing relies on.
    for (const char* control : {"PC1", "SpdBtnRus", "SpdBtnLat"})
        QCOMPARE(f.child(control)->isEnabled(), !edit);
    // Both editing states focus E1 with its whole text selected, so typing replaces it.
    if (!view) {
        QCOMPARE(f.form->focusWidget(), f.child("E1"));
        QCOMPARE(f.child<QLineEdit>("E1")->selectedText(), f.form->editorText(0));
        QCOMPARE(f.form->session().state(),
                 edit ? CardSession::State::Edit : CardSession::State::Add);
    }

    // List clicks show a card only in the view state.
    f.chooseListLine(1);
    QCOMPARE(f.cardLines().at(1), view ? QStringLiteral("Ильин") : QString());
}

void TestEditStates::editFillsEditorsFromCard()
{
    FormFixture f;
    const QString longSurname(40, u'Щ');
    // The address is stored with CR LF and shows with a single break in its editor.
    f.writeCards(FormFixture::cards({{longSurname, "", "", "", "Москва,\r\nул. Мира, 1"}}));
    f.start(StartupMode::First);
    f.click("SpdBtnEdit");
    // A stored surname longer than the typing limit is given whole; empty fields show their
    // placeholders.
    QCOMPARE(editorTexts(*f.form), QStringList({"Организация", longSurname, "Имя Отчество",
                                                "Должность", "Москва,\nул. Мира, 1", "Телефон",
                                                "Коментарии", "Дата рождения", "E-Mail"}));
    // The edit is tied to record 0, the card being shown.
    QCOMPARE(f.form->session().currentRecordNo(), 0);
}

void TestEditStates::typingLimits()
{
    FormFixture f;
    f.writeCards(twoCards());
    f.start(StartupMode::First);
    f.click("BitBtnAdd");
    // Editors E1 to E4 have these limits on typing.
    QCOMPARE(f.child<QLineEdit>("E1")->maxLength(), 60);
    QCOMPARE(f.child<QLineEdit>("E2")->maxLength(), 30);
    QCOMPARE(f.child<QLineEdit>("E3")->maxLength(), 30);
    QCOMPARE(f.child<QLineEdit>("E4")->maxLength(), 60);
    // The e-mail editor holds 40 characters, also when more are pasted.
    auto* mail = f.child<QPlainTextEdit>("E9");
    mail->clear();
    // 50 characters are pasted, and the check shows they are cut to 40.
    QApplication::clipboard()->setText(QString(50, 'm'));
    mail->paste();
    QCOMPARE(mail->toPlainText(), QString(40, 'm'));
    auto* address = f.child<QPlainTextEdit>("E5");
    // The address editor has no such limit: all 250 characters stay.
    address->setPlainText(QString(250, 'a'));
    QCOMPARE(address->toPlainText().size(), 250);
}

void TestEditStates::returningDropsEdits()
{
    FormFixture f;
    f.writeCards(twoCards());
    f.start(StartupMode::First);
    f.click("SpdBtnEdit");
    // The surname is changed, then the form returns to viewing. The shown card and the unchanged
    // file bytes prove the change was dropped, and the browsing controls are back.
    f.setEditor(1, "Сидоров");
    f.click("SpdBtnKardoli");
    QCOMPARE(f.cardLines().at(1), QStringLiteral("Иванов"));
    QCOMPARE(f.readFile(), FormFixture::bytesOf(twoCards()));
    QVERIFY(f.child("PC1")->isEnabled());
    QVERIFY(!f.child("E1")->isVisible());

    // The add state drops its typing in the same way.
    f.click("BitBtnAdd");
    f.setEditor(1, "Сидоров");
    f.click("SpdBtnKardoli");
    QCOMPARE(f.cardLines().at(1), QStringLiteral("Иванов"));
    QCOMPARE(f.readFile(), FormFixture::bytesOf(twoCards()));
}

void TestEditStates::editAndDeleteNeedCardOnView()
{
    FormFixture f;
    f.writeCards(twoCards());
    f.start(StartupMode::First);

    // A second click while editing keeps what was typed.
    f.click("SpdBtnEdit");
    f.setEditor(1, "Сидоров");
    f.click("SpdBtnEdit");
    QCOMPARE(f.form->editorText(1), QStringLiteral("Сидоров"));
    QCOMPARE(f.form->session().state(), CardSession::State::Edit);

    // In the add state "Редактировать" does not turn the new card into an overwrite.
    f.click("SpdBtnKardoli");
    f.click("BitBtnAdd");
    f.setEditor(1, "Новиков");
    f.click("SpdBtnEdit");
    QCOMPARE(f.form->session().state(), CardSession::State::Add);
    QCOMPARE(f.form->editorText(1), QStringLiteral("Новиков"));

    // A tab without cards leaves the view blank: nothing to edit or delete.
    f.click("SpdBtnKardoli");
    // Tab "Я" has no cards.
    f.chooseTab("Я");
    f.click("SpdBtnEdit");
    QCOMPARE(f.form->session().state(), CardSession::State::View);
    QVERIFY(f.child<QAbstractButton>("SpdBtnKardoli")->isChecked());
    QVERIFY(!f.child("E1")->isVisible());
    // Ok is queued only so that any question would be answered. An empty message list proves none
    // came, and the unchanged file proves nothing was deleted.
    f.dialogs.answerMessage(MessageButton::Ok);
    f.click("BitBtnDel");
    QVERIFY(f.dialogs.messages.isEmpty());
    QCOMPARE(f.readFile(), FormFixture::bytesOf(twoCards()));
}

void TestEditStates::clearEmptiesEditors()
{
    FormFixture f;
    f.writeCards(twoCards());
    f.start(StartupMode::First);
    f.click("SpdBtnEdit");
    // Clearing empties all nine editors, without placeholders, and stays in the edit state.
    f.click("SpdBtnClear");
    QCOMPARE(editorTexts(*f.form), QStringList(9, QString()));
    QCOMPARE(f.form->session().state(), CardSession::State::Edit);
}

void TestEditStates::addStateKeepsBrowsing()
{
    FormFixture f;
    f.writeCards(FormFixture::cards({{"Smith", "John"}, {"Иванов", "Иван"}}));
    // The form starts on the last card, Иванов. The Latin tab then lists only Smith while the new
    // card keeps its typed surname.
    f.start(StartupMode::Last);
    f.click("BitBtnAdd");
    f.setEditor(1, "Новиков");
    f.click("SpdBtnLat");
    QCOMPARE(f.listLines(), QStringList({"Smith John"}));
    QCOMPARE(f.form->editorText(1), QStringLiteral("Новиков"));
    QCOMPARE(f.form->session().state(), CardSession::State::Add);
    // Listing all read record 0, which the return to viewing then shows.
    QCOMPARE(f.form->session().currentRecordNo(), 0);
    f.click("SpdBtnKardoli");
    QCOMPARE(f.cardLines().at(1), QStringLiteral("Smith"));
}

void TestEditStates::returnWithEmptyFileReportsFailedRead()
{
    FormFixture f;
    // An empty card file, so returning to view has no card to read.
    f.writeFile("kardoli.kcf", {});
    f.start(StartupMode::None);
    f.click("BitBtnAdd");
    f.click("SpdBtnKardoli");
    // Exactly one error message with the program's caption is shown, and the form still returns to
    // the view state.
    QCOMPARE(f.dialogs.messages.size(), 1);
    QCOMPARE(f.dialogs.messages.first().caption, QStringLiteral("Кардолия"));
    QCOMPARE(f.dialogs.messages.first().icon, MessageIcon::Error);
    QVERIFY(!f.child("E1")->isVisible());
    QVERIFY(f.child("BitBtnAdd")->isVisible());
    QCOMPARE(f.form->session().state(), CardSession::State::View);
}

void TestEditStates::closingWhileEditingAsks()
{
    FormFixture f;
    f.writeCards(twoCards());
    f.start(StartupMode::First);
    f.click("BitBtnAdd");
    f.setEditor(1, "Новиков");
    // The first close is refused after one question whose default button is No. The window and the
    // typed text remain.
    QVERIFY(!f.form->close());
    QCOMPARE(f.dialogs.messages.size(), 1);
    QCOMPARE(f.dialogs.messages.first().defaultButton, MessageButton::No);
    QVERIFY(f.form->isVisible());
    QCOMPARE(f.form->editorText(1), QStringLiteral("Новиков"));

    // Answering Yes closes the form without saving: the file bytes are unchanged.
    f.dialogs.answerMessage(MessageButton::Yes);
    QVERIFY(f.form->close());
    QCOMPARE(f.readFile(), FormFixture::bytesOf(twoCards()));

    // In the view state the window closes without a question.
    FormFixture viewing;
    viewing.writeCards(twoCards());
    viewing.start(StartupMode::First);
    QVERIFY(viewing.form->close());
    QVERIFY(viewing.dialogs.messages.isEmpty());
}

void TestEditStates::fileCommandsWaitForEditors_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("open") << "N3";
    QTest::newRow("create") << "N4";
}

void TestEditStates::fileCommandsWaitForEditors()
{
    // Editing a card of one file and saving it after another file was opened would overwrite
    // a card of the other file: the file commands wait until the editors are closed.
    QFETCH(QString, command);
    FormFixture f;
    f.writeCards(twoCards());
    // A second file with a single card, to be offered by the queued file answer.
    const QList<CardRecord> other = FormFixture::cards({{"Петров", "Пётр"}});
    f.writeCards(other, "other.kcf");
    f.start(StartupMode::First);
    f.click("SpdBtnEdit");
    f.setEditor(2, "Иван Ильич");
    // A file and a Yes are queued. No file request and no message afterwards show that the command
    // did nothing while editing.
    f.dialogs.answerFile(f.path("other.kcf"));
    f.dialogs.answerMessage(MessageButton::Yes);
    f.action(qPrintable(command))->trigger();
    QVERIFY(f.dialogs.fileRequests.isEmpty());
    QVERIFY(f.dialogs.messages.isEmpty());
    QCOMPARE(f.form->session().state(), CardSession::State::Edit);

    // Saving writes the edited given names into card 0 of the first file, leaves other.kcf as
    // written, and makes the command available again.
    f.click("SpdBtnWrite");
    QCOMPARE(f.readCards().at(0).text(CardField::GivenNames), QStringLiteral("Иван Ильич"));
    QCOMPARE(f.readCards("other.kcf"), other);
    QVERIFY(f.action(qPrintable(command))->isEnabled());
}

void TestEditStates::tabSkipsCoveredButtons()
{
    FormFixture f;
    f.writeCards(twoCards());
    f.start(StartupMode::First);
    // Key focus and Tab moves need the form to be the active window.
    QApplication::setActiveWindow(f.form.get());
    QVERIFY(QTest::qWaitForWindowActive(f.form.get()));
    auto* kardoli = f.child("SpdBtnKardoli");
    kardoli->setFocus(Qt::TabFocusReason);
    QWidget* covered[] = {f.child("SpdBtnClear"), f.child("SpdBtnWrite")};
    // Twenty presses move focus around the form's chain. In the view state neither covered button
    // may ever take focus.
    for (int press = 0; press < 20; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        for (QWidget* button : covered)
            QVERIFY2(QApplication::focusWidget() != button, qPrintable(button->objectName()));
    }
    // Uncovered in the edit state, they are focus stops again.
    f.click("SpdBtnEdit");
    for (QWidget* button : covered)
        QCOMPARE(button->focusPolicy(), Qt::TabFocus);
}

void TestEditStates::mailEditorRefusesWhatPassesItsLimit()
{
    FormFixture f;
    f.writeCards(twoCards());
    f.start(StartupMode::First);
    f.click("BitBtnAdd");
    auto* mail = f.child<QPlainTextEdit>("E9");
    // The last character differs, so losing or moving it would show.
    const QString full = QString(39, 'a') + 'z';
    mail->setPlainText(full);
    mail->moveCursor(QTextCursor::End);
    // A key that would pass the limit is refused; the text there is kept whole.
    QTest::keyClicks(mail, "xy");
    QCOMPARE(mail->toPlainText(), full);
    mail->moveCursor(QTextCursor::Start);
    // A key at the start is refused as well: the limit does not depend on the cursor position.
    QTest::keyClick(mail, Qt::Key_Q);
    QCOMPARE(mail->toPlainText(), full);
    // A key over a selection replaces it.
    mail->selectAll();
    QTest::keyClick(mail, Qt::Key_B);
    QCOMPARE(mail->toPlainText(), QStringLiteral("b"));
    // A paste is cut to what still fits.
    mail->setPlainText(QString(38, 'a'));
    mail->moveCursor(QTextCursor::End);
    QApplication::clipboard()->setText(QStringLiteral("12345"));
    mail->paste();
    QCOMPARE(mail->toPlainText(), QString(38, 'a') + "12");
}

// The first card does not show the editors: they are made when first opened, once, with their
// names, their order for Tab and the fonts the settings gave them meanwhile.
void TestEditStates::editorsAreBuiltOnFirstUse()
{
    FormFixture f;
    f.writeCards(twoCards());
    f.start(StartupMode::First);
    // After startup no editor widget exists, and reading editor 1 gives an empty string.
    QVERIFY(!f.form->findChild<QWidget*>(QStringLiteral("E1")));
    QCOMPARE(f.form->editorText(1), QString());

    // Tab moves need the active window.
    QApplication::setActiveWindow(f.form.get());
    QVERIFY(QTest::qWaitForWindowActive(f.form.get()));
    f.click("SpdBtnEdit");
    std::vector<QWidget*> editors;
    for (int i = 1; i <= 9; ++i)
        editors.push_back(f.child(qPrintable("E" + QString::number(i))));
    // Tab goes from E1 to E9 in order.
    QCOMPARE(QApplication::focusWidget(), editors.front());
    for (std::size_t i = 1; i < editors.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), editors[i]);
    }
    QCOMPARE(f.form->editorText(1), QStringLiteral("Иванов"));

    // Once more, with the same widgets.
    f.click("SpdBtnKardoli");
    f.click("BitBtnAdd");
    // After a second opening there is still exactly one E1, and it is the same widget, so the
    // editors were not rebuilt.
    QCOMPARE(f.form->findChildren<QWidget*>(QStringLiteral("E1")).size(), 1);
    QCOMPARE(f.child("E1"), editors.front());
    QVERIFY(editors.back()->isVisible());
}

QTEST_MAIN(TestEditStates)
#include "test_editstates.moc"
