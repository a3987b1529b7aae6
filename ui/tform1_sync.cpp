// Sync: "Файл → Синхронизация…" sets up the account and the address book, "Файл →
// Синхронизировать" syncs the open card file with it. The work is the sync library's; here are
// only the dialogs and the relisting.

#include "ui/tform1.h"

#include "platform/dialogs.h"
#include "settings/storage.h"
#include "sync/syncservice.h"
#include "ui/syncdialogs.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

#include <memory>

namespace {

const QString SyncCaption = QStringLiteral("Синхронизация");

// Shows an Ok-only box under the sync caption with the given icon.
void tell(Dialogs& dialogs, QWidget* parent, const QString& text, MessageIcon icon)
{
    dialogs.message(parent, {text, SyncCaption, icon, MessageButton::Ok, MessageButton::Ok});
}

// The sync's module, loaded on first use; null after telling the user it cannot be loaded.
SyncModule* loadedSync(Dialogs& dialogs, QWidget* parent)
{
    QString error;
    SyncModule* sync = syncservice::module(&error);
    // The loader fills error only when it returns null. Each caller stops on null.
    if (!sync)
        tell(dialogs, parent, error, MessageIcon::Error);
    return sync;
}

// Asks before a password goes unencrypted to another host; true when it may.
bool mayExposePassword(Dialogs& dialogs, QWidget* parent, SyncModule& sync, SyncConnection& client,
                       const QUrl& url, SyncAccount& account)
{
    // When the URL would not expose the password, or the account already agreed, plain sending is
    // allowed without a question.
    if (!client.wouldExposePassword(url) || account.plainPasswordAgreed) {
        client.allowPlainPassword();
        return true;
    }
    const MessageButton answer = dialogs.message(
        parent, {QStringLiteral("Сервер «%1» доступен только без шифрования (http://): пароль "
                                "можно перехватить по дороге. Всё равно отправить пароль?")
                     .arg(sync.serverName(url)),
                 SyncCaption, MessageIcon::Warning, MessageButton::Yes | MessageButton::No,
                 MessageButton::No});
    // Any answer other than Yes (No is the default) refuses. A Yes is written into the account,
    // and SyncSetupClick later passes that account to saveAccount.
    if (answer != MessageButton::Yes)
        return false;
    account.plainPasswordAgreed = true;
    client.allowPlainPassword();
    return true;
}

} // namespace

// Both actions get object names and run their handlers inside guarded.
void TForm1::createSyncItems(QMenu* fileMenu)
{
    m_syncSetupAction = fileMenu->addAction(QStringLiteral("Синхронизация…"));
    m_syncSetupAction->setObjectName(QStringLiteral("SyncSetup"));
    m_syncAction = fileMenu->addAction(QStringLiteral("Синхронизировать"));
    m_syncAction->setObjectName(QStringLiteral("SyncNow"));
    connect(m_syncSetupAction, &QAction::triggered, this,
            [this] { guarded([this] { SyncSetupClick(); }); });
    connect(m_syncAction, &QAction::triggered, this, [this] { guarded([this] { SyncClick(); }); });
}

// Runs only in the View state. It loads the module and the stored account, asks for server, user
// and password, and lists the server's address books. Then it lets the user choose one when there
// are several, saves the account and keeps the password.
void TForm1::SyncSetupClick()
{
    if (m_session.state() != CardSession::State::View)
        return;
    SyncModule* sync = loadedSync(m_dialogs, this);
    if (!sync)
        return;
    const QString settings = Storage::defaultFileName();
    // With no stored account, the dialog starts from an empty SyncAccount.
    SyncAccount account = sync->loadAccount(settings).value_or(SyncAccount());
    SyncAccountDialog dialog(this, account.server.toString(), account.user);
    if (m_dialogs.showModal(dialog) != QDialog::Accepted)
        return;
    account.server = QUrl::fromUserInput(dialog.server());
    account.user = dialog.user();
    const QString password = dialog.password();
    const std::unique_ptr<SyncConnection> client = sync->connect(account.user, password);
    QList<AddressBook> books;
    // Both the password question and the address book request can throw a SyncError. It is shown
    // and the setup ends without saving.
    try {
        if (!mayExposePassword(m_dialogs, this, *sync, *client, account.server, account))
            return;
        books = client->addressBooks(account.server);
    } catch (const SyncError& error) {
        tell(m_dialogs, this, error.message(), MessageIcon::Error);
        return;
    }
    if (books.isEmpty()) {
        tell(m_dialogs, this,
             QStringLiteral("На сервере «%1» нет адресной книги.")
                 .arg(sync->serverName(account.server)),
             MessageIcon::Error);
        return;
    }
    QStringList names;
    // The names keep the order of the books. current is the index of the stored book, or 0 when
    // none matches. For example, a stored book found third gives current 2.
    int current = 0;
    for (const AddressBook& book : books) {
        if (book.url == account.addressBook)
            current = int(names.size());
        names.append(book.displayName);
    }
    SyncBookDialog choice(this, names, current);
    // With a single book no choice is shown and index 0 is used. With several, a cancel ends the
    // setup.
    if (books.size() > 1 && m_dialogs.showModal(choice) != QDialog::Accepted)
        return;
    account.addressBook = books[books.size() > 1 ? choice.chosen() : 0].url;
    QString failure;
    // The account is saved before the password is kept. A failed save leaves both the stored
    // account and the session password unchanged.
    if (!sync->saveAccount(settings, account, &failure)) {
        tell(m_dialogs, this, failure, MessageIcon::Error);
        return;
    }
    // Without a secret store the password is kept for this session only.
    m_syncPassword = password;
    sync->storePassword(account, password);
    tell(m_dialogs, this,
         QStringLiteral("Адресная книга «%1» выбрана. Синхронизация: Файл → Синхронизировать.")
             .arg(names[books.size() > 1 ? choice.chosen() : 0]),
         MessageIcon::Information);
}

// Needs the View state and an open card file. It loads the account and finds a password, then
// syncs with a progress box. After it relists all cards of the alphabet.
void TForm1::SyncClick()
{
    // Never while a card is edited: the sync rewrites the card file.
    if (m_session.state() != CardSession::State::View || !m_session.file().isOpen())
        return;
    SyncModule* sync = loadedSync(m_dialogs, this);
    if (!sync)
        return;
    std::optional<SyncAccount> account = sync->loadAccount(Storage::defaultFileName());
    // With no account the setup runs instead, and this click does not sync afterwards.
    if (!account) {
        SyncSetupClick();
        return;
    }
    QString password = m_syncPassword;
    // The password comes from the session first, then from the store, and only then from a dialog.
    // An account with an empty user skips the search.
    if (password.isEmpty() && !account->user.isEmpty()) {
        if (const std::optional<QString> stored = sync->readPassword(*account)) {
            password = *stored;
        } else {
            SyncPasswordDialog ask(this, account->user, sync->serverName(account->server));
            if (m_dialogs.showModal(ask) != QDialog::Accepted)
                return;
            // An entered password is kept for the rest of the session.
            password = m_syncPassword = ask.password();
        }
    }
    const std::unique_ptr<SyncConnection> client = sync->connect(account->user, password);
    try {
        // Here the exposure check goes by the address book URL, not the server URL.
        if (!mayExposePassword(m_dialogs, this, *sync, *client, account->addressBook, *account))
            return;
        QString summary;
        {
            // The progress object is released at the end of the block, before the summary box
            // appears.
            const std::unique_ptr<JobProgress> progress =
                m_dialogs.showProgress(this, {QStringLiteral("Синхронизация"),
                                              QStringLiteral("Синхронизация с «%1»…")
                                                  .arg(sync->serverName(account->addressBook))});
            summary = client->sync(m_session.file(), account->addressBook, progress.get());
        }
        tell(m_dialogs, this, summary, MessageIcon::Information);
    } catch (const SyncError& error) {
        tell(m_dialogs, this, error.message(), MessageIcon::Error);
    }
    // Every card of the current alphabet, the new ones among them.
    m_showAllButton->setChecked(true);
    BitBtn15Click();
}
