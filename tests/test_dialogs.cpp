// The dialogs behind one interface, the standard error box, the guarded application and the mail
// address URL.

#include "platform/application.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "platform/errorbox.h"
#include "platform/jobprogressdialog.h"
#include "tests/modalscript.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>
#include <QtTest>

#include <functional>
#include <memory>
#include <stdexcept>

// The declarations let QTest data columns and QFETCH hold the button enum and its flags.
Q_DECLARE_METATYPE(MessageButton)
Q_DECLARE_METATYPE(MessageButtons)

namespace {

// Throws only for QEvent::User, so the exception has to be caught by the application's guard
// around event delivery; other events take the usual path.
class FailingObject : public QObject
{
public:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::User)
            throw std::runtime_error("Ошибка ввода/вывода: «kardoli.kcf»");
        return QObject::event(event);
    }
};

// Builds a message request with a fixed caption and icon; the tests vary only the text, the
// buttons and the default.
MessageBoxRequest request(const QString& text, MessageButtons buttons, MessageButton defaultButton)
{
    MessageBoxRequest made;
    made.text = text;
    made.caption = QStringLiteral("Проверка");
    made.icon = MessageIcon::Warning;
    made.buttons = buttons;
    made.defaultButton = defaultButton;
    return made;
}

// A window that counts its pictures.
class CountingWidget : public QWidget
{
public:
    // Raised in paintEvent; the progress test compares it before and after reporting to show that
    // the window repaints while a job runs.
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

// Returns the visible top-level widget named JobProgressDialog, or nullptr when none is shown.
QDialog* progressDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QStringLiteral("JobProgressDialog") && widget->isVisible())
            return qobject_cast<QDialog*>(widget);
    return nullptr;
}

// Reports like a job of ten seconds, as often as it can, for `ms` of wall time: the number of
// reports, or -1 once the progress answered false. `done` is the job's time in microseconds.
qint64 reportFor(JobProgress& progress, qint64 ms, qint64& done)
{
    QElapsedTimer clock;
    clock.start();
    const qint64 start = done;
    qint64 calls = 0;
    while (clock.elapsed() < ms) {
        ++calls;
        // done grows from its value at entry, so a second call goes on where the first stopped.
        // For example, after two calls of 300 ms done is near 600000 of the total 10000000.
        done = start + clock.nsecsElapsed() / 1000;
        // A false answer stops the loop at once and gives -1, so a caller can tell cancellation
        // from a count of reports.
        if (!progress.advance(done, 10'000'000))
            return -1;
    }
    return calls;
}

} // namespace

class TestDialogs : public QObject
{
    Q_OBJECT

private slots:
    void scriptedDialogsAnswerInOrderThenByDefault()
    {
        ScriptedDialogs dialogs;
        // Scripted answers are used in order. Once they run out, a message returns the request's
        // default button, as the third call with default No shows.
        dialogs.answerMessage(MessageButton::Yes);
        dialogs.answerMessage(MessageButton::Cancel);
        const MessageButtons yesNoCancel =
            MessageButton::Yes | MessageButton::No | MessageButton::Cancel;

        QCOMPARE(dialogs.message(nullptr, request("1", yesNoCancel, MessageButton::No)),
                 MessageButton::Yes);
        QCOMPARE(dialogs.message(nullptr, request("2", yesNoCancel, MessageButton::No)),
                 MessageButton::Cancel);
        QCOMPARE(dialogs.message(nullptr, request("3", yesNoCancel, MessageButton::No)),
                 MessageButton::No);

        // Every request is recorded, including those answered by default.
        QCOMPARE(dialogs.messages.size(), 3);
        QCOMPARE(dialogs.messages[2].text, QStringLiteral("3"));
        QCOMPARE(dialogs.messages[2].caption, QStringLiteral("Проверка"));
        QCOMPARE(dialogs.messages[2].icon, MessageIcon::Warning);
        QCOMPARE(dialogs.messages[2].buttons, yesNoCancel);
        QCOMPARE(dialogs.messages[2].defaultButton, MessageButton::No);

        dialogs.answerFile(QStringLiteral("/cards/a.kcf"));
        // nullopt stands for a cancelled file dialog; the third call has no scripted answer left
        // and also gets nullopt.
        dialogs.answerFile(std::nullopt);
        FileDialogRequest fileRequest;
        fileRequest.initialName = QStringLiteral("kardoli.kcf");
        QCOMPARE(dialogs.openFile(nullptr, fileRequest),
                 std::optional(QStringLiteral("/cards/a.kcf")));
        QCOMPARE(dialogs.openFile(nullptr, fileRequest), std::nullopt);
        QCOMPARE(dialogs.openFile(nullptr, fileRequest), std::nullopt);
        QCOMPARE(dialogs.fileRequests.size(), 3);
        QCOMPARE(dialogs.fileRequests[0].initialName, QStringLiteral("kardoli.kcf"));
    }

    void standardErrorBoxShowsTheFailure()
    {
        ScriptedDialogs dialogs;
        // runGuarded catches the exception and shows its text in the error box; the second call
        // shows that later work still runs.
        runGuarded(dialogs, nullptr, [] { throw std::runtime_error("Файл «б.kcf» не найден"); });
        bool ran = false;
        runGuarded(dialogs, nullptr, [&] { ran = true; });

        QVERIFY(ran);
        // Only the throwing call produced a box.
        QCOMPARE(dialogs.messages.size(), 1);
        const MessageBoxRequest& shown = dialogs.messages.first();
        QCOMPARE(shown.text, QStringLiteral("Файл «б.kcf» не найден"));
        QCOMPARE(shown.caption, QStringLiteral("Кардолия"));
        QCOMPARE(shown.icon, MessageIcon::Error);
        QCOMPARE(shown.buttons, MessageButtons(MessageButton::Ok));
        QCOMPARE(shown.defaultButton, MessageButton::Ok);
    }

    void applicationReportsAFailingHandlerAndGoesOn()
    {
        // qApp is the Application made in main below, so the static_cast holds.
        auto* application = static_cast<Application*>(qApp);
        ScriptedDialogs dialogs;
        // The dialogs are cleared after the sends, so the application keeps no pointer to this
        // stack object once the test ends.
        application->setDialogs(&dialogs);
        FailingObject failing;
        QEvent event(QEvent::User);

        // sendEvent returns false once the guard has caught the exception; the second send shows
        // the application goes on after a failure.
        QVERIFY(!QCoreApplication::sendEvent(&failing, &event));
        QVERIFY(!QCoreApplication::sendEvent(&failing, &event));

        application->setDialogs(nullptr);
        QCOMPARE(dialogs.messages.size(), 2);
        QCOMPARE(dialogs.messages[0].text, QStringLiteral("Ошибка ввода/вывода: «kardoli.kcf»"));
        QCOMPARE(dialogs.messages[0].icon, MessageIcon::Error);
    }

    void qtMessageBoxAnswers_data()
    {
        QTest::addColumn<MessageButtons>("buttons");
        QTest::addColumn<MessageButton>("defaultButton");
        QTest::addColumn<int>("key"); // 0: the window's close button
        QTest::addColumn<MessageButton>("expected");

        const MessageButtons yesNo = MessageButton::Yes | MessageButton::No;
        const MessageButtons yesNoCancel = yesNo | MessageButton::Cancel;
        // Enter takes the default button. Escape and the close button take Cancel when it is
        // offered, else the default. With Ok alone, Escape gives Ok.
        QTest::newRow("enter takes the default")
            << yesNo << MessageButton::No << int(Qt::Key_Return) << MessageButton::No;
        QTest::newRow("escape takes cancel")
            << yesNoCancel << MessageButton::Yes << int(Qt::Key_Escape) << MessageButton::Cancel;
        QTest::newRow("escape without cancel takes the default")
            << yesNo << MessageButton::No << int(Qt::Key_Escape) << MessageButton::No;
        QTest::newRow("closing without cancel takes the default")
            << yesNo << MessageButton::Yes << 0 << MessageButton::Yes;
        QTest::newRow("closing takes cancel")
            << MessageButtons(MessageButton::Ok | MessageButton::Cancel) << MessageButton::Ok << 0
            << MessageButton::Cancel;
        QTest::newRow("ok alone") << MessageButtons(MessageButton::Ok) << MessageButton::Ok
                                  << int(Qt::Key_Escape) << MessageButton::Ok;
    }

    void qtMessageBoxAnswers()
    {
        QFETCH(MessageButtons, buttons);
        QFETCH(MessageButton, defaultButton);
        QFETCH(int, key);
        QFETCH(MessageButton, expected);

        QString title, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        qsizetype buttonCount = 0;
        // The step is handed the modal box that message() opens; it records what the box shows and
        // answers by key or by closing it.
        ModalScript user({[&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box);
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            buttonCount = box->buttons().size();
            if (key == 0)
                box->close();
            else
                QTest::keyClick(box, Qt::Key(key));
        }});

        QtDialogs dialogs;
        // Markup and a newline in the text check that text() gives the string back exactly as it
        // was passed.
        const QString shownText = QStringLiteral("<b>Запись</b>\nудалить?");
        QCOMPARE(dialogs.message(nullptr, request(shownText, buttons, defaultButton)), expected);
        // No step left means the scripted box did open.
        QCOMPARE(user.stepsLeft(), 0);
        QCOMPARE(title, QStringLiteral("Проверка"));
        QCOMPARE(text, shownText);
        QCOMPARE(icon, QMessageBox::Warning);
        // qPopulationCount counts the set flags, so the box must have one button per requested
        // flag; Yes|No|Cancel gives 3.
        QCOMPARE(buttonCount, qsizetype(qPopulationCount(quint32(buttons.toInt()))));
    }

    void qtOpenFileConfirmsCreation_data()
    {
        QTest::addColumn<QString>("initialName");
        QTest::addColumn<bool>("confirmCreate");
        QTest::addColumn<QStringList>("answers"); // to the creation question, in turn
        QTest::addColumn<QString>("expected");    // relative to the folder; empty: cancelled

        // An existing file, or confirmCreate false, asks nothing. A missing file asks once whether
        // to create it. A name without a suffix gets kcf before the check.
        QTest::newRow("existing file") << "old.kcf" << true << QStringList() << "old.kcf";
        QTest::newRow("missing file, create")
            << "new.kcf" << true << QStringList{"yes"} << "new.kcf";
        QTest::newRow("suffix added") << "new" << true << QStringList{"yes"} << "new.kcf";
        QTest::newRow("missing file, declined") << "new.kcf" << true << QStringList{"no"} << "";
        QTest::newRow("no confirmation asked") << "new.kcf" << false << QStringList() << "new.kcf";
    }

    void qtOpenFileConfirmsCreation()
    {
        QFETCH(QString, initialName);
        QFETCH(bool, confirmCreate);
        QFETCH(QStringList, answers);
        QFETCH(QString, expected);

        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // An empty old.kcf is made so that the existing-file row finds it on disk.
        QFile old(folder.filePath("old.kcf"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.close();

        QStringList questions;
        // The first step accepts the file dialog with the name it opened with.
        QList<ModalScript::Step> steps{[](QWidget* modal) {
            QVERIFY(qobject_cast<QFileDialog*>(modal));
            static_cast<QDialog*>(modal)->accept(); // takes the name the dialog was opened with
        }};
        for (const QString& answer : answers) {
            // answer is captured by value because the loop variable is gone by the time the steps
            // run.
            steps.append([&questions, answer](QWidget* modal) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                QVERIFY(box);
                questions.append(box->text());
                box->button(answer == "yes" ? QMessageBox::Yes : QMessageBox::No)->click();
            });
        }
        if (answers.contains("no")) // declining goes back to the dialog, which is then cancelled
            steps.append([](QWidget* modal) { modal->close(); });
        ModalScript user(steps);

        FileDialogRequest fileRequest;
        fileRequest.nameFilters = QStringLiteral("Визитки (*.kcf);;Все файлы (*)");
        fileRequest.defaultSuffix = QStringLiteral("kcf");
        fileRequest.initialName = folder.filePath(initialName);
        fileRequest.confirmCreate = confirmCreate;
        QtDialogs dialogs;
        const std::optional<QString> chosen = dialogs.openFile(nullptr, fileRequest);

        QCOMPARE(user.stepsLeft(), 0);
        if (expected.isEmpty())
            QCOMPARE(chosen, std::nullopt);
        else
            QCOMPARE(chosen, std::optional(folder.filePath(expected)));
        // One question per scripted answer: after a refusal the dialog is cancelled and asks
        // nothing more.
        QCOMPARE(questions.size(), answers.size());
        if (!questions.isEmpty())
            QCOMPARE(questions.first(),
                     QStringLiteral("Файл «%1» не существует.\nСоздать его?")
                         .arg(folder.filePath(expected.isEmpty() ? initialName : expected)));
    }

    void qtOpenFileRefusesMissingFolder()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // A file in a subfolder that does not exist.
        const QString missing = folder.filePath("nowhere/new.kcf");
        QString refusal;
        bool filtersByName = false;
        ModalScript user({
            [&](QWidget* modal) {
                auto* dialog = qobject_cast<QFileDialog*>(modal);
                QVERIFY(dialog);
                // The dialog must hide the filter patterns and show only names such as "Визитки".
                filtersByName = dialog->testOption(QFileDialog::HideNameFilterDetails);
                static_cast<QDialog*>(dialog)->accept();
            },
            [&](QWidget* modal) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                QVERIFY(box);
                refusal = box->text();
                box->button(QMessageBox::Ok)->click();
            },
            // Back in the dialog, which the user then cancels.
            [](QWidget* modal) {
                QVERIFY(qobject_cast<QFileDialog*>(modal));
                modal->close();
            },
        });
        FileDialogRequest fileRequest;
        fileRequest.nameFilters = QStringLiteral("Визитки (*.kcf);;Все файлы (*)");
        fileRequest.defaultSuffix = QStringLiteral("kcf");
        fileRequest.initialName = missing;
        QtDialogs dialogs;
        QCOMPARE(dialogs.openFile(nullptr, fileRequest), std::nullopt);
        QCOMPARE(user.stepsLeft(), 0);
        QVERIFY(filtersByName);
        // The refusal shows the path with native separators, followed by its two fixed lines.
        QCOMPARE(refusal, QStringLiteral("%1\nПуть не найден.\nПроверьте правильность пути.")
                              .arg(QDir::toNativeSeparators(missing)));
        // The refusal creates nothing on disk.
        QVERIFY(!QFileInfo::exists(missing));
    }

    void mailUrlKeepsTheAddressWhole_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("expected");

        // The address is percent-encoded as a path, so '?', '#', '%' and spaces in it cannot start
        // a query or fragment. '&' and '=' stay as they are, since after the encoded '?' they are
        // part of the path.
        QTest::newRow("plain") << "ivanov@mail.ru"
                               << ""
                               << "mailto:ivanov@mail.ru?Subject=";
        // Even an empty address and subject give the Subject field.
        QTest::newRow("empty line") << ""
                                    << ""
                                    << "mailto:?Subject=";
        QTest::newRow("subject") << "a@b.ru"
                                 << "Привет & до=свидания"
                                 << "mailto:a@b.ru?Subject=%D0%9F%D1%80%D0%B8%D0%B2%D0%B5%D1%82%20%"
                                    "26%20%D0%B4%D0%BE%3D%D1%81%D0%B2%D0%B8%D0%B4%D0%B0%D0%BD%D0%"
                                    "B8%D1%8F";
        QTest::newRow("header fields in the address")
            << "a@b.ru?cc=c@d.ru&bcc=e@f.ru"
            << ""
            << "mailto:a@b.ru%3Fcc=c@d.ru&bcc=e@f.ru?Subject=";
        QTest::newRow("fragment and percent") << "a#b%41@c.ru"
                                              << ""
                                              << "mailto:a%23b%2541@c.ru?Subject=";
        QTest::newRow("spaces") << "ivan ov@mail.ru"
                                << ""
                                << "mailto:ivan%20ov@mail.ru?Subject=";
    }

    void mailUrlKeepsTheAddressWhole()
    {
        QFETCH(QString, address);
        QFETCH(QString, subject);
        QFETCH(QString, expected);

        const QUrl url = mailUrl(address, subject);
        QVERIFY(url.isValid());
        QCOMPARE(url.toString(QUrl::FullyEncoded), expected);
        // Read back the way a mail program does: one address, one header field.
        const QUrl reparsed(expected, QUrl::StrictMode);
        QCOMPARE(reparsed.scheme(), QStringLiteral("mailto"));
        QCOMPARE(reparsed.path(QUrl::FullyDecoded), address);
        const QUrlQuery query(reparsed);
        // Exactly one query item: nothing in the address or subject split off into a header field
        // of its own.
        QCOMPARE(query.queryItems(QUrl::FullyDecoded).size(), 1);
        QCOMPARE(query.queryItemValue(QStringLiteral("Subject"), QUrl::FullyDecoded), subject);
    }

    void progressDialogComesAfterHalfASecondAndCancels()
    {
        CountingWidget window;
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QtDialogs dialogs;
        // advance(done, total) on the returned JobProgress answers whether the job is to go on;
        // destroying the object ends the progress.
        std::unique_ptr<JobProgress> progress = dialogs.showProgress(
            &window, {QStringLiteral("Экспорт в vCard"), QStringLiteral("Запись визиток…")});
        qint64 done = 0;
        const int paintsBefore = window.paints;
        window.update();
        // 300 ms is below the half-second delay, so no dialog shows yet, but the window still
        // repaints while reports are made.
        QVERIFY(reportFor(*progress, 300, done) > 0);
        QVERIFY2(!progressDialog(), "no dialog for a short job");
        QVERIFY2(window.paints > paintsBefore, "the window repaints while the job runs");

        // Another 300 ms takes the job past half a second, so the dialog is now up.
        QVERIFY(reportFor(*progress, 300, done) > 0);
        QDialog* dialog = progressDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Экспорт в vCard"));
        QCOMPARE(dialog->findChild<QLabel*>("JobProgressText")->text(),
                 QStringLiteral("Запись визиток…"));
        QVERIFY(dialog->isModal());
        auto* cancel = dialog->findChild<QPushButton*>("JobProgressCancel");
        QCOMPARE(cancel->text(), QStringLiteral("Отмена"));

        QTest::mouseClick(cancel, Qt::LeftButton);
        // The report after the click answers false.
        QVERIFY(!progress->advance(++done, 10'000'000));
        QVERIFY(!progress->advance(++done, 10'000'000)); // and stays so
        // Destroying the progress removes the dialog.
        progress.reset();
        QVERIFY(!progressDialog());
    }

    void progressTouchesTheDialogOnlyEveryFewTensOfMilliseconds()
    {
        QWidget window;
        window.show();
        QtDialogs dialogs;
        std::unique_ptr<JobProgress> progress = dialogs.showProgress(&window, {"Проверка", "Идёт"});
        qint64 done = 0;
        // ShowAfterMs plus 50 ms makes sure the dialog is up before the bar's updates are counted.
        QVERIFY(reportFor(*progress, JobProgressDialog::ShowAfterMs + 50, done) > 0);
        QDialog* dialog = progressDialog();
        QVERIFY(dialog);
        auto* bar = dialog->findChild<QProgressBar*>("JobProgressBar");
        int updates = 0;
        connect(bar, &QProgressBar::valueChanged, [&updates] { ++updates; });
        const qint64 calls = reportFor(*progress, 1000, done);
        // Tens of thousands of reports against at most 1000/TickMs + 2 bar changes show that
        // updates come once per tick; the + 2 allows a tick at each end of the second, and the
        // floor of 5 shows the bar does move.
        QVERIFY2(calls > 10'000, qPrintable(QString::number(calls)));
        QVERIFY2(updates >= 5 && updates <= 1000 / JobProgressDialog::TickMs + 2,
                 qPrintable(QString::number(updates)));
    }

    void closingTheWindowStopsTheJobInstead()
    {
        QWidget window;
        window.show();
        QtDialogs dialogs;
        std::unique_ptr<JobProgress> progress = dialogs.showProgress(&window, {"Проверка", "Идёт"});
        // A total of zero is accepted.
        QVERIFY(progress->advance(1, 0));
        // While a job runs the window refuses to close, and the refusal cancels the job, so the
        // next report answers false.
        QVERIFY(!window.close());
        QVERIFY(window.isVisible());
        QVERIFY(!progress->advance(2, 0));
        progress.reset();
        QVERIFY(window.close()); // once the job is over, the window closes as ever
    }

    void scriptedProgressCancelsAtTheScriptedReport()
    {
        ScriptedDialogs dialogs;
        // Only the first progress shown is scripted: its third report and every later one answer
        // false.
        dialogs.cancelProgressAt(3);
        {
            std::unique_ptr<JobProgress> progress =
                dialogs.showProgress(nullptr, {"Печать", "Печать визиток"});
            QVERIFY(progress->advance(1, 5));
            QVERIFY(progress->advance(2, 5));
            QVERIFY(!progress->advance(3, 5));
            QVERIFY(!progress->advance(4, 5));
        }
        std::unique_ptr<JobProgress> unscripted =
            dialogs.showProgress(nullptr, {"HTML", "Страница"});
        for (int i = 1; i <= 5; ++i)
            QVERIFY(unscripted->advance(i, 5));
        // Each showProgress is recorded with its request, its number of reports, its last done
        // value and whether it was cancelled.
        QCOMPARE(dialogs.progresses.size(), 2);
        QCOMPARE(dialogs.progresses[0].request.caption, QStringLiteral("Печать"));
        QCOMPARE(dialogs.progresses[0].calls, 4);
        QVERIFY(dialogs.progresses[0].cancelled);
        QCOMPARE(dialogs.progresses[1].calls, 5);
        QCOMPARE(dialogs.progresses[1].done, 5);
        QVERIFY(!dialogs.progresses[1].cancelled);
    }

    // Where the call does nothing, both layouts must simply return; nothing else is asserted.
    void keyboardLayoutOffX11DoesNothing()
    {
        SystemDesktop desktop;
        desktop.activateKeyboardLayout(KeyboardLayout::Russian);
        desktop.activateKeyboardLayout(KeyboardLayout::UsEnglish);
    }
};

// The program's own application object, so its event guard is the one under test.
int main(int argc, char** argv)
{
    Application application(argc, argv);
    TestDialogs test;
    // QTEST_SET_MAIN_SOURCE_PATH lets QFINDTESTDATA look beside this source, as QTEST_MAIN would
    // arrange.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_dialogs.moc"
