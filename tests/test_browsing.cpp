#include "tests/formfixture.h"

#include "platform/maillabel.h"
#include "ui/cardlistview.h"
#include "ui/lettertabbar.h"

#include <QAbstractButton>
#include <QItemSelectionModel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTextCursor>

#include <QTest>

namespace {

QList<CardRecord> browsingCards()
{
    return FormFixture::cards({
        {"Иванов", "Иван", "Рога и копыта", "", "", "", "", "", "ivanov@mail.ru"},
        {"Петров", "Пётр", "Первый завод"},
        {"Ивлев", "Олег"},
        {"Петров", "Пётр", "Второй завод"},
        {"Йогов", "Ян"},
        {"Ёлкин", "Ефим"},
        {"иванов", "младший"},
        {"Smith", "John"},
        {"adams", "Ann"},
        {"Ыхов", "Ы"},
        {"", "Без фамилии"},
    });
}

// What a plain-text box of the same font, colours, size and text option as `box` shows of
// `text`, drawn by Qt's own document.
QImage plainBoxImage(const QPlainTextEdit* box, const QString& text)
{
    QPlainTextEdit plain;
    plain.setFrameShape(QFrame::NoFrame);
    plain.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    plain.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    plain.document()->setDocumentMargin(0);
    plain.document()->setDefaultTextOption(box->document()->defaultTextOption());
    plain.setReadOnly(true);
    plain.setFont(box->font());
    plain.setPalette(box->palette());
    plain.setAutoFillBackground(box->autoFillBackground());
    plain.resize(box->size());
    plain.setPlainText(text);
    return plain.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// What the screen shows of a widget's visible part once the window has repainted what was
// marked for it: a repaint left out leaves the old picture there.
QImage onScreen(const QWidget* widget)
{
    QCoreApplication::processEvents();
    const QWidget* window = widget->window();
    const QRect visible = widget->visibleRegion().boundingRect();
    const QPoint at = widget->mapTo(window, visible.topLeft());
    return window->screen()
        ->grabWindow(window->winId(), at.x(), at.y(), visible.width(), visible.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

} // namespace

class TestBrowsing : public QObject
{
    Q_OBJECT
private slots:
    void tabListsItsLetter();
    void showAllInBothAlphabets();
    void tabWithoutCardsKeepsCurrentCard();
    void latinTabsWithoutCaption();
    void tabTurnsToInitial_data();
    void tabTurnsToInitial();
    void mailLineOpensNewMessage();
    void trailingPieceIsNoCard();
    void emptyCardFile();
    void currentLineIsTheCardOnView();
    void cardBoxesShowNextCardFromItsStart();
    void cardBoxesPaintEachChosenCard();
};

void TestBrowsing::tabListsItsLetter()
{
    FormFixture f;
    f.writeCards(browsingCards());
    f.start(StartupMode::None);
    f.child<QAbstractButton>("BitBtn15")->setChecked(true);
    f.chooseTab("И");
    QCOMPARE(f.listLines(), QStringList({"Иванов Иван", "Ивлев Олег"}));
    QCOMPARE(f.currentListLine(), 0);
    QVERIFY(f.child<CardListView>("RxEdit1")->selectionModel()->selectedIndexes().isEmpty());
    QCOMPARE(f.cardLines().at(1), QStringLiteral("Иванов"));
    QCOMPARE(f.form->session().currentRecordNo(), 0);
    QCOMPARE(f.activeTab(), 8);
    QVERIFY(!f.child<QAbstractButton>("BitBtn15")->isChecked());
}

void TestBrowsing::showAllInBothAlphabets()
{
    FormFixture f;
    f.writeCards(browsingCards());
    f.start(StartupMode::First);
    f.click("BitBtn15");
    // Й and Ы have no tab but are capitals of the alphabet; Ё, lower case and Latin are not.
    QCOMPARE(f.listLines(), QStringList({"Иванов Иван", "Ивлев Олег", "Йогов Ян", "Петров Пётр",
                                         "Петров Пётр", "Ыхов Ы"}));
    QVERIFY(f.child<QAbstractButton>("BitBtn15")->isChecked());
    QVERIFY(f.desktop.layouts.isEmpty());

    f.click("SpdBtnLat");
    QCOMPARE(f.desktop.layouts, QList<KeyboardLayout>({KeyboardLayout::UsEnglish}));
    QCOMPARE(f.child<LetterTabBar>("PC1")->caption(0), QStringLiteral("A"));
    QCOMPARE(f.listLines(), QStringList({"Smith John"}));
    QVERIFY(f.child<QAbstractButton>("BitBtn15")->isChecked());
    QCOMPARE(f.activeTab(), 18);

    // The button already down only switches the layout again.
    f.chooseListLine(0);
    f.typeSearch("a");
    const QStringList searched = f.listLines();
    f.click("SpdBtnLat");
    QCOMPARE(f.desktop.layouts.size(), 2);
    QCOMPARE(f.listLines(), searched);

    f.click("SpdBtnRus");
    QCOMPARE(f.desktop.layouts.last(), KeyboardLayout::Russian);
    QCOMPARE(f.listLines().size(), 6);
}

void TestBrowsing::tabWithoutCardsKeepsCurrentCard()
{
    FormFixture f;
    f.writeCards(browsingCards());
    f.start(StartupMode::First);
    f.chooseTab("К");
    QVERIFY(f.listLines().isEmpty());
    QCOMPARE(f.cardLines(), QStringList(9, QString()));
    QCOMPARE(f.form->session().currentRecordNo(), 0);
    QCOMPARE(f.activeTab(), 9);

    // A card whose initial has no tab turns the strip one tab back.
    f.typeSearch("Йо");
    QCOMPARE(f.cardLines().at(1), QStringLiteral("Йогов"));
    QCOMPARE(f.activeTab(), 8);
}

void TestBrowsing::latinTabsWithoutCaption()
{
    FormFixture f;
    f.writeCards(browsingCards());
    f.start(StartupMode::First);
    f.click("SpdBtnLat");
    auto* tabs = f.child<LetterTabBar>("PC1");
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(26).center());
    QCOMPARE(f.activeTab(), 26);
    QVERIFY(f.listLines().isEmpty());
    QCOMPARE(f.cardLines(), QStringList(9, QString()));
}

void TestBrowsing::tabTurnsToInitial_data()
{
    QTest::addColumn<bool>("latin");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("record");
    QTest::addColumn<int>("expected");
    // Records of browsingCards(): 0 Иванов, 4 Йогов, 5 Ёлкин, 6 иванов, 7 Smith, 10 no surname.
    QTest::newRow("ru: tab of И") << false << 20 << 0 << 8;
    QTest::newRow("ru: Й one back") << false << 12 << 4 << 11;
    QTest::newRow("ru: Ё from T1 to none") << false << 0 << 5 << -1;
    QTest::newRow("ru: lower case from none to T28") << false << -1 << 6 << 27;
    QTest::newRow("ru: Latin initial") << false << 3 << 7 << 2;
    QTest::newRow("lat: tab of S") << true << 0 << 7 << 18;
    QTest::newRow("lat: Cyrillic from T1 to T27") << true << 0 << 0 << 26;
    QTest::newRow("lat: from T3 to none") << true << 2 << 6 << -1;
    QTest::newRow("lat: no surname") << true << 27 << 10 << 24;
}

void TestBrowsing::tabTurnsToInitial()
{
    QFETCH(bool, latin);
    QFETCH(int, from);
    QFETCH(int, record);
    QFETCH(int, expected);
    FormFixture f;
    f.writeCards(browsingCards());
    f.start(StartupMode::None);
    if (latin)
        f.click("SpdBtnLat");
    f.form->ReadData(record);
    auto* tabs = f.child<LetterTabBar>("PC1");
    tabs->setCurrentIndex(from);
    const QStringList listed = f.listLines();
    f.form->L5Change();
    QCOMPARE(f.activeTab(), expected);
    // Turning the strip does not relist.
    QCOMPARE(f.listLines(), listed);
}

void TestBrowsing::mailLineOpensNewMessage()
{
    FormFixture f;
    f.writeCards(browsingCards());
    f.start(StartupMode::First);
    auto* mail = f.child<MailLabel>("L9");
    QTest::mouseClick(mail, Qt::LeftButton);
    f.form->ClearData();
    QTest::mouseClick(mail, Qt::LeftButton);
    QCOMPARE(f.desktop.openedUrls.size(), 2);
    QCOMPARE(f.desktop.openedUrls.at(0).toString(),
             QStringLiteral("mailto:ivanov@mail.ru?Subject="));
    QCOMPARE(f.desktop.openedUrls.at(1).toString(), QStringLiteral("mailto:?Subject="));
}

void TestBrowsing::trailingPieceIsNoCard()
{
    FormFixture f;
    f.writeFile("kardoli.kcf", FormFixture::bytesOf(browsingCards()) + QByteArray(100, 'x'));
    f.start(StartupMode::Last);
    QVERIFY(f.dialogs.messages.isEmpty());
    QCOMPARE(f.cardLines().at(2), QStringLiteral("Без фамилии"));
    f.chooseTab("И");
    QCOMPARE(f.listLines().size(), 2);
    f.typeSearch("П");
    QCOMPARE(f.listLines().size(), 2);
    QVERIFY(f.dialogs.messages.isEmpty());
}

void TestBrowsing::emptyCardFile()
{
    FormFixture f;
    f.writeFile("kardoli.kcf", {});
    f.start(StartupMode::None);
    f.chooseTab("А");
    QVERIFY(f.listLines().isEmpty());
    QVERIFY(f.dialogs.messages.isEmpty());
    // Listing all ends by showing record 0, which an empty file does not have.
    f.click("BitBtn15");
    QCOMPARE(f.dialogs.messages.size(), 1);
    QCOMPARE(f.dialogs.messages.first().caption, QStringLiteral("Кардолия"));
    QCOMPARE(f.dialogs.messages.first().icon, MessageIcon::Error);
    QVERIFY(f.listLines().isEmpty());
}

void TestBrowsing::currentLineIsTheCardOnView()
{
    FormFixture f;
    f.writeCards(FormFixture::cards({{"Иванов", "Иван"}, {"Ильин", "Илья"}, {"Исаев", "Олег"}}));
    f.start(StartupMode::None);
    f.chooseTab("И");
    QCOMPARE(f.listLines(), QStringList({"Иванов Иван", "Ильин Илья", "Исаев Олег"}));
    const auto shownLine = [&f] {
        return f.listLines().indexOf(f.cardLines().at(1) + ' ' + f.cardLines().at(2));
    };

    f.chooseListLine(1);
    QCOMPARE(f.currentListLine(), 1);
    QCOMPARE(shownLine(), 1);
    // A right click opens the list's menu over the lines as they are.
    f.rightClickListLine(2);
    QCOMPARE(f.currentListLine(), 1);
    QCOMPARE(shownLine(), 1);
    // A drag ends on the line whose card is then shown.
    f.dragListLines(0, 2);
    QCOMPARE(f.currentListLine(), 2);
    QCOMPARE(shownLine(), 2);
    // The arrow keys show the card of the line they move to.
    f.keyList(Qt::Key_Up);
    QCOMPARE(f.currentListLine(), 1);
    QCOMPARE(shownLine(), 1);
}

void TestBrowsing::cardBoxesShowNextCardFromItsStart()
{
    FormFixture f;
    const QString longAddress =
        QStringLiteral("г. Москва,\nул. Ленина,\nд. 1,\nкв. 2,\nподъезд 3,\nэтаж 4");
    f.writeCards(FormFixture::cards({{"Иванов", "Иван", {}, {}, longAddress, "+7 495 000-00-00"},
                                     {"Ильин", "Илья", {}, {}, "г. Казань", "+7 843 111-11-11"},
                                     {"Исаев", "Олег", {}, {}, longAddress, "+7 495 222-22-22"}}));
    f.start(StartupMode::None);
    f.chooseTab("И");
    f.chooseListLine(0);
    auto* address = f.child<QPlainTextEdit>("L5");
    QCOMPARE(f.cardLines().at(4), longAddress);
    // The user clicks into the long address, scrolls it down and places the caret at its end.
    QTest::mouseClick(address->viewport(), Qt::LeftButton);
    address->verticalScrollBar()->setValue(address->verticalScrollBar()->maximum());
    address->moveCursor(QTextCursor::End);
    QVERIFY(address->verticalScrollBar()->value() > 0);

    // Each box of the next card shows its text from the start, the caret there too.
    f.chooseListLine(1);
    QCOMPARE(f.cardLines().mid(4, 2), QStringList({"г. Казань", "+7 843 111-11-11"}));
    f.chooseListLine(0);
    QCOMPARE(f.cardLines().at(4), longAddress);
    QCOMPARE(address->verticalScrollBar()->value(), 0);
    QCOMPARE(address->textCursor().position(), 0);
    QVERIFY(!address->textCursor().hasSelection());

    // The next card has the same address: the box keeps its text, yet shows it from the start.
    QTest::mouseClick(address->viewport(), Qt::LeftButton);
    address->verticalScrollBar()->setValue(address->verticalScrollBar()->maximum());
    address->moveCursor(QTextCursor::End, QTextCursor::KeepAnchor);
    QVERIFY(address->verticalScrollBar()->value() > 0);
    f.chooseListLine(2);
    QCOMPARE(f.cardLines().mid(1, 5),
             QStringList({"Исаев", "Олег", {}, longAddress, "+7 495 222-22-22"}));
    QCOMPARE(address->verticalScrollBar()->value(), 0);
    QCOMPARE(address->textCursor().position(), 0);
    QVERIFY(!address->textCursor().hasSelection());
}

// The boxes paint only what changed from card to card: each must show its own card's text, also
// after the user reached into one, exactly as a plain-text box would.
void TestBrowsing::cardBoxesPaintEachChosenCard()
{
    FormFixture f;
    const QString longAddress = QStringLiteral(
        "г. Москва, ул. Большая Никитская, д. 22/2, строение 1, подъезд 3, этаж 4, офис 415");
    f.writeCards(FormFixture::cards(
        {{"Иванов",
          "Иван",
          {},
          {},
          longAddress,
          "+7 495 000-00-00\n+7 916 000-00-00",
          "звонить после 18:00",
          "01.02.1970"},
         {"Ильин", "Илья", {}, {}, "г. Казань", "+7 843 111-11-11", {}, "03.04.1980"},
         {"Исаев", "Олег", {}, {}, longAddress, "+7 495 222-22-22"}}));
    f.start(StartupMode::None);
    f.chooseTab("И");
    const QStringList names{"L5", "L6", "L7", "L8"};
    auto requirePlainBoxes = [&](int line) {
        f.chooseListLine(line);
        const QStringList texts = f.cardLines().mid(4, 4);
        for (qsizetype i = 0; i < names.size(); ++i) {
            auto* box = f.child<QPlainTextEdit>(names[i].toLatin1().constData());
            // The box has no frame: its viewport, which shows the text, covers it whole.
            const QRect visible = box->viewport()->visibleRegion().boundingRect();
            if (onScreen(box->viewport()) != plainBoxImage(box, texts[i]).copy(visible))
                return QStringLiteral("%1 of line %2").arg(names[i]).arg(line);
        }
        return QString();
    };
    QCOMPARE(requirePlainBoxes(0), QString());
    QCOMPARE(f.cardLines().mid(4, 4),
             QStringList({longAddress, "+7 495 000-00-00\n+7 916 000-00-00", "звонить после 18:00",
                          "01.02.1970"}));
    QCOMPARE(requirePlainBoxes(1), QString());
    // The user clicks into the address and the comments: the next card's texts still replace
    // them whole.
    QTest::mouseClick(f.child<QPlainTextEdit>("L5")->viewport(), Qt::LeftButton);
    QTest::mouseClick(f.child<QPlainTextEdit>("L7")->viewport(), Qt::LeftButton);
    QCOMPARE(requirePlainBoxes(2), QString());
    QCOMPARE(f.cardLines().mid(4, 4), QStringList({longAddress, "+7 495 222-22-22", {}, {}}));
    QCOMPARE(requirePlainBoxes(0), QString());
}

QTEST_MAIN(TestBrowsing)
#include "test_browsing.moc"
