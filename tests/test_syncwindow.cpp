// The window's sync items: where they are, when they are enabled, the account dialog with
// discovery and the choice of an address book, and a sync whose cards show in the list.

#include "sync/syncaccount.h"
#include "tests/formfixture.h"
#include "tests/radicaleserver.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

namespace {

// One stored card, so the window starts with a non-empty list.
const QList<CardTexts> StoredCards{{QStringLiteral("Иванов"), QStringLiteral("Иван")}};

// Fills the account dialog as the user would and presses OK.
std::function<int(QDialog&)> typeAccount(const RadicaleServer& server, const QString& password)
{
    // The server is captured by reference, so the returned function must not outlive it. Any
    // dialog other than the account dialog fails the test.
    return [&server, password](QDialog& dialog) {
        if (dialog.objectName() != QStringLiteral("SyncAccountDialog"))
            testfiles::fail(QStringLiteral("unexpected dialog ") + dialog.objectName());
        dialog.findChild<QLineEdit*>(QStringLiteral("SyncServer"))
            ->setText(server.baseUrl().toString());
        dialog.findChild<QLineEdit*>(QStringLiteral("SyncUser"))->setText(RadicaleServer::User);
        dialog.findChild<QLineEdit*>(QStringLiteral("SyncPassword"))->setText(password);
        // The returned value is taken as the dialog's result, which here stands for pressing OK.
        return int(QDialog::Accepted);
    };
}

} // namespace

class TestSyncWindow : public QObject
{
    Q_OBJECT

private slots:
    void itemsInTheFileMenuEnabledInTheViewStateOnly()
    {
        FormFixture f;
        f.writeCards(FormFixture::cards(StoredCards));
        f.start();
        QStringList names;
        // Object names are collected in menu order so that the sync items can be checked to follow
        // VCardImport directly.
        for (QAction* item : f.child<QMenu>("N1")->actions())
            names << item->objectName();
        const qsizetype at = names.indexOf("VCardImport");
        QCOMPARE(names.mid(at, 3), (QStringList{"VCardImport", "SyncSetup", "SyncNow"}));
        QCOMPARE(f.action("SyncSetup")->text(), QStringLiteral("Синхронизация…"));
        QCOMPARE(f.action("SyncNow")->text(), QStringLiteral("Синхронизировать"));
        // Edit and add each disable both items. SpdBtnKardoli returns to the view state, so the
        // next round starts with both enabled again.
        for (const char* button : {"SpdBtnEdit", "BitBtnAdd"}) {
            QVERIFY(f.action("SyncSetup")->isEnabled());
            QVERIFY(f.action("SyncNow")->isEnabled());
            f.click(button);
            QVERIFY(!f.action("SyncSetup")->isEnabled());
            QVERIFY(!f.action("SyncNow")->isEnabled());
            f.click("SpdBtnKardoli");
        }
    }

    void setUpThenSync()
    {
        RadicaleServer server;
        server.putContact(QStringLiteral("p.vcf"),
                          vcardOf({QStringLiteral("BEGIN:VCARD"), QStringLiteral("VERSION:3.0"),
                                   QStringLiteral("UID:p"), QStringLiteral("N:Петров;Пётр;;;"),
                                   QStringLiteral("FN:Пётр Петров"), QStringLiteral("END:VCARD")}));
        FormFixture f;
        f.writeCards(FormFixture::cards(StoredCards));
        f.start();
        // Only the account dialog is answered. Discovery finds the single address book without
        // asking, which leaves one message box.
        f.dialogs.onModal = typeAccount(server, RadicaleServer::Password);
        f.action("SyncSetup")->trigger();
        QCOMPARE(f.dialogs.messages.size(), 1);
        const MessageBoxRequest chosen = f.dialogs.messages.takeFirst();
        QCOMPARE(chosen.text, QStringLiteral("Адресная книга «Контакты» выбрана. Синхронизация: "
                                             "Файл → Синхронизировать."));
        QCOMPARE(chosen.caption, QStringLiteral("Синхронизация"));
        QCOMPARE(chosen.icon, MessageIcon::Information);
        QCOMPARE(chosen.buttons, MessageButtons(MessageButton::Ok));
        const std::optional<SyncAccount> account = syncaccount::load(FormFixture::settingsFile());
        QVERIFY(account);
        QCOMPARE(account->addressBook, server.bookUrl());
        // The settings file holds the chosen book but never the password.
        QVERIFY(!testfiles::readFile(FormFixture::settingsFile())
                     .contains(RadicaleServer::Password.toUtf8()));

        // With no modal handler, a password prompt would show no dialog. The sync relies on the
        // password typed during setup.
        f.dialogs.onModal = nullptr; // the password of this session is kept
        f.action("SyncNow")->trigger();
        QCOMPARE(f.dialogs.messages.size(), 1);
        const MessageBoxRequest done = f.dialogs.messages.takeFirst();
        QCOMPARE(done.icon, MessageIcon::Information);
        // startsWith allows more text after the counts. The local Иванов is sent, and Петров from
        // the server is received.
        QVERIFY2(done.text.startsWith(QStringLiteral("Синхронизация с сервером «%1»: отправлено 1, "
                                                     "получено 1")
                                          .arg(server.serverName())),
                 qPrintable(done.text));
        QCOMPARE(f.listLines(),
                 (QStringList{QStringLiteral("Иванов Иван"), QStringLiteral("Петров Пётр")}));
        QCOMPARE(server.contacts().size(), 2);
    }

    void choiceOfAddressBook()
    {
        RadicaleServer server;
        // A second address book makes the dialog ask which one to use.
        server.createAddressBook(QStringLiteral("/alice/work/"), QStringLiteral("Работа"));
        FormFixture f;
        f.writeCards(FormFixture::cards(StoredCards));
        f.start();
        int shown = 0;
        f.dialogs.onModal = [&](QDialog& dialog) {
            // The first modal is the account dialog and the second is the choice of book. A count
            // of 2 shows the choice was asked exactly once.
            if (shown++ == 0)
                return typeAccount(server, RadicaleServer::Password)(dialog);
            auto* books = dialog.findChild<QComboBox*>(QStringLiteral("SyncAddressBook"));
            if (!books || books->count() != 2)
                testfiles::fail(QStringLiteral("no choice of two address books"));
            books->setCurrentIndex(books->findText(QStringLiteral("Работа")));
            return int(QDialog::Accepted);
        };
        f.action("SyncSetup")->trigger();
        QCOMPARE(shown, 2);
        // The saved book is the one picked, not the one found first.
        QCOMPARE(syncaccount::load(FormFixture::settingsFile())->addressBook,
                 server.baseUrl().resolved(QUrl(QStringLiteral("/alice/work/"))));
    }

    void wrongPasswordIsShown()
    {
        RadicaleServer server;
        FormFixture f;
        f.writeCards(FormFixture::cards(StoredCards));
        f.start();
        // This snapshot shows the failed setup left the card file untouched.
        const QByteArray before = f.readFile();
        f.dialogs.onModal = typeAccount(server, QStringLiteral("wrong"));
        f.action("SyncSetup")->trigger();
        QCOMPARE(f.dialogs.messages.size(), 1);
        const MessageBoxRequest error = f.dialogs.messages.first();
        QCOMPARE(error.text, QStringLiteral("сервер «%1»: неверное имя пользователя или пароль "
                                            "(401)")
                                 .arg(server.serverName()));
        QCOMPARE(error.caption, QStringLiteral("Синхронизация"));
        QCOMPARE(error.icon, MessageIcon::Error);
        // After the 401 no account is saved.
        QVERIFY(!syncaccount::load(FormFixture::settingsFile()));
        QCOMPARE(f.readFile(), before);
    }
};

// QTEST_MAIN creates a widget application, which the window needs.
QTEST_MAIN(TestSyncWindow)
#include "test_syncwindow.moc"
