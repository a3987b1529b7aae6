// The window among the desktop's programs: its icon, the usual keys, a vCard file dropped on
// it, and help where no program opens the page.

#include "tests/formfixture.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QPrinter>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

namespace {

// The drop test counts on these two cards: still two when nothing is imported, a third after an
// import.
QList<CardRecord> twoCards()
{
    return FormFixture::cards({{"Иванов", "Иван"}, {"Петров", "Пётр"}});
}

// The window started on two cards and made the active one, so its keys reach it.
void startActive(FormFixture& f)
{
    // The cards are written before start, so the form opens a file that already holds them.
    f.writeCards(twoCards());
    f.start(StartupMode::First);
    // Window-context shortcuts fire only in the active window, so the test waits until the form is
    // active before sending keys.
    QApplication::setActiveWindow(f.form.get());
    QVERIFY(QTest::qWaitForWindowActive(f.form.get()));
}

// One card with the surname Сидоров; it is written to both in.vcf and in.VCARD, so either drop row
// imports the same card.
const QByteArray OneVCard = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Сидоров;Сидор;;;\r\nEND:VCARD\r\n";

} // namespace

class TestDesktopWindow : public QObject
{
    Q_OBJECT
private slots:
    void theWindowShowsThePackagedIcon()
    {
        FormFixture f;
        f.writeCards(twoCards());
        f.start();
        // The icon comes once the first card is on screen.
        f.form->show();
        QVERIFY(QTest::qWaitFor([&] { return !f.form->windowIcon().isNull(); }));
        // Both images are turned into the same premultiplied format and the icon is drawn at the
        // packaged size, so QCOMPARE compares pixels and not formats or sizes.
        const QImage packaged = QImage(QStringLiteral(PACKAGED_ICON))
                                    .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QVERIFY(!packaged.isNull());
        const QImage shown = f.form->windowIcon()
                                 .pixmap(packaged.size())
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(shown, packaged);
    }

    void keysReachTheirCommands_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QKeySequence>("keys");
        // The action column holds object names looked up with f.action; the keys themselves are
        // sent to the list widget.
        QTest::newRow("F1 help") << "N19" << QKeySequence(Qt::Key_F1);
        QTest::newRow("Ctrl+Q exit") << "N7" << QKeySequence(Qt::CTRL | Qt::Key_Q);
        QTest::newRow("Ctrl+F search") << "Find" << QKeySequence(Qt::CTRL | Qt::Key_F);
        QTest::newRow("Ctrl+P print") << "N11" << QKeySequence(Qt::CTRL | Qt::Key_P);
        QTest::newRow("Ctrl+O open") << "N3" << QKeySequence(Qt::CTRL | Qt::Key_O);
    }

    // Keyed on the list, where the focus is after start-up; each command does what it does
    // from its menu.
    void keysReachTheirCommands()
    {
        QFETCH(QString, action);
        QFETCH(QKeySequence, keys);
        FormFixture f;
        startActive(f);
        // Help opens html/index.html in the fixture folder, so the page has to exist before F1 is
        // pressed.
        QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("html")));
        f.writeFile(QStringLiteral("html/index.html"), "<html></html>");
        // Printing to a PDF file leaves a file that the Ctrl+P row can check.
        f.form->printer().setOutputFileName(f.path("printed.pdf"));
        auto* search = f.child<QLineEdit>("Edit11");
        // The search text is set in advance, so the Find row can check that focusing the field
        // selects all of it.
        search->setText(QStringLiteral("Ив"));
        QWidget* list = f.child("RxEdit1");
        list->setFocus();
        // The spy proves the keys went through this very action and not through some other
        // handler.
        QSignalSpy triggered(f.action(action.toLatin1().constData()), &QAction::triggered);

        QTest::keySequence(list, keys);

        QCOMPARE(triggered.count(), 1);
        if (action == QLatin1String("N19")) {
            QCOMPARE(f.desktop.openedUrls,
                     QList<QUrl>{QUrl::fromLocalFile(f.path("html/index.html"))});
        } else if (action == QLatin1String("N7")) {
            // Exit leaves the form hidden.
            QVERIFY(!f.form->isVisible());
        } else if (action == QLatin1String("Find")) {
            QCOMPARE(QApplication::focusWidget(), search);
            QCOMPARE(search->selectedText(), QStringLiteral("Ив"));
        } else if (action == QLatin1String("N11")) {
            QVERIFY(QFileInfo(f.path("printed.pdf")).size() > 0);
        } else if (action == QLatin1String("N3")) {
            // Open asks the scripted dialogs for a file exactly once.
            QCOMPARE(f.dialogs.fileRequests.size(), 1);
        }
    }

    void aDroppedVCardFileIsOfferedForImport_data()
    {
        QTest::addColumn<QStringList>("dropped"); // file names in the test's folder, or URLs
        QTest::addColumn<bool>("offered");
        QTest::newRow("a .vcf file") << QStringList{"in.vcf"} << true;
        QTest::newRow("a .VCARD file") << QStringList{"in.VCARD"} << true;
        // Only a single local file whose suffix is .vcf or .vcard is offered; the .VCARD row shows
        // the case of the suffix is ignored.
        QTest::newRow("a card file") << QStringList{"other.kcf"} << false;
        QTest::newRow("two vCard files") << QStringList{"in.vcf", "in.VCARD"} << false;
        QTest::newRow("a web address") << QStringList{"https://example.org/in.vcf"} << false;
    }

    void aDroppedVCardFileIsOfferedForImport()
    {
        QFETCH(QStringList, dropped);
        QFETCH(bool, offered);
        FormFixture f;
        startActive(f);
        f.writeFile("in.vcf", OneVCard);
        f.writeFile("in.VCARD", OneVCard);
        f.writeFile("other.kcf", QByteArray());
        QList<QUrl> urls;
        for (const QString& name : dropped)
            urls.append(name.contains(QLatin1Char(':')) ? QUrl(name)
                                                        : QUrl::fromLocalFile(f.path(name)));
        QMimeData data;
        data.setUrls(urls);
        const QPoint where = f.form->rect().center();

        // The enter and drop events are sent straight to the form, with no real drag, so the
        // result does not hang on the platform's drag and drop.
        QDragEnterEvent enter(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f.form.get(), &enter);
        QCOMPARE(enter.isAccepted(), offered);
        QDropEvent drop(QPointF(where), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f.form.get(), &drop);
        // Lets any work queued by the drop run before messages and cards are checked.
        QCoreApplication::processEvents();

        if (!offered) {
            // Nothing offered: no question is asked, and the file still holds its two cards.
            QVERIFY(f.dialogs.messages.isEmpty());
            QCOMPARE(f.readCards().size(), 2);
            return;
        }
        QVERIFY(!f.dialogs.messages.isEmpty());
        const MessageBoxRequest& question = f.dialogs.messages.first();
        // The question names the dropped file by its full path and the card file by its name.
        QCOMPARE(question.text,
                 QStringLiteral("Добавить визитки из файла \"%1\" в файл визиток \"kardoli.kcf\"?")
                     .arg(f.path(dropped.first())));
        QCOMPARE(question.buttons, MessageButton::Yes | MessageButton::No);
        // Answered with its default, Yes: the card is added.
        QCOMPARE(f.readCards().size(), 3);
        QCOMPARE(f.readCards().last().text(CardField::Surname), QStringLiteral("Сидоров"));
    }

    void helpWithoutAProgramForThePageSaysSo()
    {
        FormFixture f;
        startActive(f);
        QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("html")));
        f.writeFile(QStringLiteral("html/index.html"), "<html></html>");
        // With opens false the fixture's desktop reports that no program took the URL; the attempt
        // is still recorded, as the next check shows.
        f.desktop.opens = false;
        f.action("N19")->trigger();
        QCOMPARE(f.desktop.openedUrls.size(), 1);
        QCOMPARE(f.dialogs.messages.size(), 1);
        const MessageBoxRequest& box = f.dialogs.messages.first();
        QCOMPARE(box.text, QStringLiteral("Не найдена программа, которая открыла бы страницу "
                                          "помощи \"%1\". Откройте её в браузере.")
                               .arg(f.path("html/index.html")));
        QCOMPARE(box.caption, QStringLiteral("Помощь"));
        QCOMPARE(box.icon, MessageIcon::Warning);
        QCOMPARE(box.buttons, MessageButtons(MessageButton::Ok));
        QCOMPARE(box.defaultButton, MessageButton::Ok);
    }
};

// QTEST_MAIN gives a QApplication, which the form and its widgets need.
QTEST_MAIN(TestDesktopWindow)
#include "test_desktopwindow.moc"
