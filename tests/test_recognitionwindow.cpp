// The window's recognition, driven as the user does: "Распознать визитку…" and dropped pictures,
// the real engine on rendered cards, the card checked, corrected and saved, or dropped, and the
// next picture following.

#include "tests/cardimages.h"
#include "tests/formfixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>

using namespace cardimages;

namespace {

// Reading a card takes the engine about a second of a free processor; a loaded machine more.
constexpr int RecognitionWait = 120000;

void press(FormFixture& f, const char* button)
{
    QTest::mouseClick(f.child<QAbstractButton>(button), Qt::LeftButton);
}

QString renderedCard(FormFixture& f, int card, const QString& name)
{
    const QString path = f.path(name);
    if (!renderCard(sampleCards()[card], styleFor(card)).save(path))
        testfiles::fail(QStringLiteral("cannot write %1").arg(path));
    return path;
}

void drop(FormFixture& f, const QStringList& files, bool accepted)
{
    QList<QUrl> urls;
    for (const QString& file : files)
        urls.append(QUrl::fromLocalFile(file));
    QMimeData data;
    data.setUrls(urls);
    const QPoint where = f.form->rect().center();
    QDragEnterEvent enter(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.form.get(), &enter);
    QCOMPARE(enter.isAccepted(), accepted);
    QDropEvent dropped(QPointF(where), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.form.get(), &dropped);
}

} // namespace

class TestRecognitionWindow : public QObject
{
    Q_OBJECT
private slots:
    void recognizeCorrectSave();
    void droppedPicturesOneAfterAnother();
    void cancelStopsTheReading();
};

void TestRecognitionWindow::recognizeCorrectSave()
{
    FormFixture f;
    // A card of the same names is stored already: the save's usual check applies.
    f.writeCards(FormFixture::cards({{u"Иванов"_qs, u"Иван Петрович"_qs}}));
    f.start(StartupMode::First);
    QAction* recognize = f.action("Recognize");
    QCOMPARE(recognize->text(), QStringLiteral("Распознать визитку…"));
    QVERIFY(recognize->isEnabled());

    const QString picture = renderedCard(f, 0, QStringLiteral("ivanov.png"));
    f.dialogs.answerFile(picture);
    recognize->trigger();
    QCOMPARE(f.dialogs.fileRequests.size(), 1);
    QVERIFY(f.dialogs.fileRequests.first().nameFilters.startsWith(QStringLiteral("Изображения (")));
    // The window is not held while the engine reads.
    QCOMPARE(f.form->session().state(), CardSession::State::View);
    QTRY_COMPARE_WITH_TIMEOUT(f.form->session().state(), CardSession::State::Add, RecognitionWait);

    // Every field found is filled; the birth date, which cards do not print, keeps its
    // placeholder.
    const std::array<QString, 9> shown = f.form->editorTexts();
    QCOMPARE(shown[0], QStringLiteral("ООО «Ромашка»"));
    QCOMPARE(shown[1], QStringLiteral("Иванов"));
    QCOMPARE(shown[2], QStringLiteral("Иван Петрович"));
    QCOMPARE(shown[3], QStringLiteral("Генеральный директор"));
    QCOMPARE(shown[4], QStringLiteral("123456, г. Москва, ул. Ленина, д. 10, офис 205"));
    QCOMPARE(shown[5], QStringLiteral("тел. +7 (495) 123-45-67\nмоб. +7 (916) 765-43-21"));
    QCOMPARE(shown[6], QStringLiteral("www.romashka.ru"));
    QCOMPARE(shown[7], QStringLiteral("Дата рождения"));
    QCOMPARE(shown[8], QStringLiteral("ivanov@romashka.ru"));
    QVERIFY(!recognize->isEnabled());
    QCOMPARE(f.readCards().size(), 1); // nothing reaches the file without "Записать"

    press(f, "SpdBtnWrite");
    QCOMPARE(f.dialogs.messages.size(), 1);
    QCOMPARE(f.dialogs.messages.first().text,
             QStringLiteral("Визитка для \n\rИванов Иван Петрович\n\r уже существует."));
    QCOMPARE(f.form->session().state(), CardSession::State::Add);

    // Corrected, then saved.
    f.setEditor(2, QStringLiteral("Иван Павлович"));
    f.setEditor(6, QStringLiteral("Встреча на выставке"));
    press(f, "SpdBtnWrite");
    QCOMPARE(f.form->session().state(), CardSession::State::View);
    const QList<CardRecord> cards = f.readCards();
    QCOMPARE(cards.size(), 2);
    QCOMPARE(cards[1].text(CardField::GivenNames), QStringLiteral("Иван Павлович"));
    QCOMPARE(cards[1].text(CardField::Comments), QStringLiteral("Встреча на выставке"));
    QCOMPARE(cards[1].text(CardField::Phone),
             QStringLiteral("тел. +7 (495) 123-45-67\r\nмоб. +7 (916) 765-43-21"));
    QCOMPARE(cards[1].text(CardField::EMail), QStringLiteral("ivanov@romashka.ru"));
    QVERIFY(recognize->isEnabled());
}

void TestRecognitionWindow::droppedPicturesOneAfterAnother()
{
    FormFixture f;
    f.writeCards(FormFixture::cards({{u"Петров"_qs, u"Пётр"_qs}}));
    f.start(StartupMode::First);
    const QString first = renderedCard(f, 0, QStringLiteral("first.png"));
    f.writeFile(QStringLiteral("notes.jpg"), "not a picture\n");
    const QString notes = f.path(QStringLiteral("notes.jpg"));
    const QString second = renderedCard(f, 2, QStringLiteral("second.png"));
    const QString third = renderedCard(f, 5, QStringLiteral("third.png"));

    // A card file is no picture: the drop is not taken.
    drop(f, {f.path(QStringLiteral("kardoli.kcf"))}, false);
    drop(f, {first, notes, second, third}, true);
    QTRY_COMPARE_WITH_TIMEOUT(f.form->editorText(1), QStringLiteral("Иванов"), RecognitionWait);

    // "Очистить" drops it; the picture that is none is reported; the next card follows.
    press(f, "SpdBtnClear");
    QTRY_COMPARE_WITH_TIMEOUT(f.form->editorText(1), QStringLiteral("Smith"), RecognitionWait);
    QCOMPARE(f.form->session().state(), CardSession::State::Add);
    QCOMPARE(f.dialogs.messages.size(), 1);
    const MessageBoxRequest& box = f.dialogs.messages.first();
    QCOMPARE(box.text, QStringLiteral("Это не изображение или его формат не поддерживается: не "
                                      "удалось прочитать изображение \"%1\".")
                           .arg(notes));
    QCOMPARE(box.caption, QStringLiteral("Распознавание визитки"));
    QCOMPARE(box.icon, MessageIcon::Warning);
    QCOMPARE(box.buttons, MessageButtons(MessageButton::Ok));

    // Saved, and the third follows; going back to the cards drops it and ends the run.
    press(f, "SpdBtnWrite");
    QTRY_COMPARE_WITH_TIMEOUT(f.form->editorText(1), QStringLiteral("Johnson"), RecognitionWait);
    press(f, "SpdBtnKardoli");
    QCOMPARE(f.form->session().state(), CardSession::State::View);
    const QList<CardRecord> cards = f.readCards();
    QCOMPARE(cards.size(), 2);
    QCOMPARE(cards[1].text(CardField::Surname), QStringLiteral("Smith"));
    QCOMPARE(cards[1].text(CardField::Organization), QStringLiteral("Acme Widgets Ltd"));
    QVERIFY(f.action("Recognize")->isEnabled());
}

void TestRecognitionWindow::cancelStopsTheReading()
{
    FormFixture f;
    f.writeCards(FormFixture::cards({{u"Петров"_qs, u"Пётр"_qs}}));
    f.start(StartupMode::First);
    const QByteArray before = f.readFile();
    const QString first = renderedCard(f, 0, QStringLiteral("first.png"));
    const QString second = renderedCard(f, 2, QStringLiteral("second.png"));

    // "Отмена" at the dialog's first look: the picture being read is given up.
    f.dialogs.cancelProgressAt(1);
    drop(f, {first}, true);
    QTRY_COMPARE(f.dialogs.progresses.size(), 1);
    const ProgressRequest& request = f.dialogs.progresses.first().request;
    QCOMPARE(request.caption, QStringLiteral("Распознавание визитки"));
    QCOMPARE(request.text, QStringLiteral("Читается визитка на изображении «first.png»."));
    QTRY_VERIFY(f.dialogs.progresses.first().cancelled);

    // The next run shows its own card: the cancelled one never comes.
    drop(f, {second}, true);
    QTRY_COMPARE(f.dialogs.progresses.size(), 2);
    QCOMPARE(f.dialogs.progresses[1].request.text,
             QStringLiteral("Читается визитка на изображении «second.png»."));
    QTRY_COMPARE_WITH_TIMEOUT(f.form->session().state(), CardSession::State::Add, RecognitionWait);
    QCOMPARE(f.form->editorText(1), QStringLiteral("Smith"));
    QVERIFY(!f.dialogs.progresses[1].cancelled);
    QCOMPARE(f.dialogs.progresses[1].total, 4);
    press(f, "SpdBtnKardoli");
    QCOMPARE(f.form->session().state(), CardSession::State::View);
    QCOMPARE(f.readFile(), before);
}

QTEST_MAIN(TestRecognitionWindow)
#include "test_recognitionwindow.moc"
