/*
 * Reads the --sync options into a CommandLine and carries out the sync from a terminal.
 * takeSyncArguments only checks and stores the arguments. runSyncCommand then finds the sync
 * module and builds the account, either from the stored settings or from the URL and user. It
 * takes the password from standard input or from the password store, opens or creates the card
 * file, and lets the connection sync it, with Ctrl+C reaching the job through
 * InterruptibleProgress. Every caught failure becomes a message on err and ExitFileFailure.
 */
#include "app/synccommand.h"

#include "app/interruption.h"
#include "app/terminalprogress.h"
#include "settings/storage.h"
#include "store/cardfile.h"
#include "sync/syncservice.h"

#include <QFileInfo>
#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

namespace {

bool isServerAddress(const QString& text)
{
    return text.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive) ||
           text.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive);
}

// One line of standard input, without its end; a password is never an argument.
QString passwordFromStdin()
{
    std::string line;
    std::getline(std::cin, line);
    // A line ended by CR LF loses the CR as well. At the end of input nothing is read, and the
    // password is empty.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

} // namespace

std::optional<QString> takeSyncArguments(CommandLine& command, QStringList& positional,
                                         const QString& user, bool userSet, bool passwordFromStdin)
{
    command.action = CommandLine::Action::Sync;
    // Only a first positional that looks like a server address is taken; anything after it is left
    // for the card file.
    if (!positional.isEmpty() && isServerAddress(positional.first())) {
        command.syncUrl = positional.takeFirst();
        // A URL can parse without error and still have no host, so the host is tested as well.
        if (!QUrl(command.syncUrl, QUrl::StrictMode).isValid() ||
            QUrl(command.syncUrl).host().isEmpty())
            return QStringLiteral("неверный адрес сервера «%1»").arg(command.syncUrl);
    } else if (userSet) {
        return QStringLiteral("«--user» указывается вместе с адресом сервера");
    }
    // Stored even without a URL. runSyncCommand then uses the stored account and still reads the
    // password from standard input when asked.
    command.syncUser = user;
    command.passwordFromStdin = passwordFromStdin;
    return std::nullopt;
}

int runSyncCommand(const CommandLine& command, QTextStream& out, QTextStream& err,
                   bool showProgress)
{
    QString unavailable;
    SyncModule* sync = syncservice::module(&unavailable);
    if (!sync) {
        err << QStringLiteral("kardolia: ") << unavailable << QLatin1Char('\n');
        return ExitFileFailure;
    }
    SyncAccount account;
    if (command.syncUrl.isEmpty()) {
        const std::optional<SyncAccount> stored = sync->loadAccount(Storage::defaultFileName());
        if (!stored) {
            err << QStringLiteral("kardolia: учётная запись синхронизации не настроена "
                                  "(Файл → Синхронизация…); укажите адрес сервера: "
                                  "kardolia --sync URL --user USER --password-stdin\n");
            return ExitFileFailure;
        }
        account = *stored;
    } else {
        account.server = QUrl(command.syncUrl);
        account.user = command.syncUser;
    }
    QString password;
    // --password-stdin also applies to a stored account. An account without a user asks no store
    // and syncs with an empty password.
    if (command.passwordFromStdin) {
        password = passwordFromStdin();
    } else if (!account.user.isEmpty()) {
        const std::optional<QString> stored = sync->readPassword(account);
        if (!stored) {
            err << QStringLiteral("kardolia: пароль пользователя «%1» не найден в хранилище "
                                  "паролей; укажите --password-stdin\n")
                       .arg(account.user);
            return ExitFileFailure;
        }
        password = *stored;
    }

    CardFile file;
    file.bind(command.cardFile);
    std::optional<TerminalProgress> progress;
    if (showProgress)
        progress.emplace(err, QStringLiteral("Синхронизация"));
    try {
        const QFileInfo info(command.cardFile);
        // As with export and import, a dangling symlink is opened, not created.
        if (!info.exists() && !info.isSymLink())
            file.create(true);
        else
            file.openExisting();
        const QString notice = file.takeRecoveryNotice();
        if (!notice.isEmpty())
            err << QStringLiteral("kardolia: ") << notice << QLatin1Char('\n');
        // A card file that opened read-only is refused before the server is contacted.
        if (file.isReadOnly())
            throw SyncError(SyncError::Kind::File,
                            QStringLiteral("файл визиток \"%1\" открыт в другом окне; "
                                           "синхронизация не выполнена")
                                .arg(command.cardFile));
        const std::unique_ptr<SyncConnection> client = sync->connect(account.user, password);
        if (account.plainPasswordAgreed)
            client->allowPlainPassword();
        QUrl book = account.addressBook;
        if (book.isEmpty()) // a server's address: its only or default address book
            book = client->chosenAddressBook(account.server).url;
        InterruptibleProgress cancellable(progress ? &*progress : nullptr);
        const QString summary = client->sync(file, book, &cancellable);
        if (progress)
            progress->finish();
        out << summary << QLatin1Char('\n');
        return ExitSuccess;
    } catch (const SyncError& error) {
        if (progress)
            progress->finish();
        err << QStringLiteral("kardolia: ") << error.message() << QLatin1Char('\n');
    } catch (const CardFileError& error) {
        if (progress)
            progress->finish();
        err << QStringLiteral("kardolia: ") << error.message() << QLatin1Char('\n');
    }
    // Reached after either caught error. A JobCancelled is not caught here and goes on to
    // runCommand.
    return ExitFileFailure;
}
