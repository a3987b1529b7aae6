/*
 * Builds the three synchronization dialogs from line edits and a combo box set in form rows, each
 * closed by the same OK/Cancel box wired to accept and reject. Callers read the results after the
 * dialog returns. Server and user come back trimmed, passwords exactly as typed, and the book
 * choice as an index into the names given.
 */
#include "ui/syncdialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

namespace {

QDialogButtonBox* buttons(QDialog* dialog)
{
    // The box is parented to the dialog and connected so OK accepts and Cancel rejects it; only
    // Cancel gets a Russian caption.
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    box->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}

QLineEdit* field(QWidget* parent, const char* name, const QString& text)
{
    auto* edit = new QLineEdit(text, parent);
    // The object name lets the field be found by name, for instance with findChild.
    edit->setObjectName(QLatin1String(name));
    return edit;
}

} // namespace

SyncAccountDialog::SyncAccountDialog(QWidget* parent, const QString& server, const QString& user)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SyncAccountDialog"));
    setWindowTitle(QStringLiteral("Синхронизация"));
    m_server = field(this, "SyncServer", server);
    m_server->setPlaceholderText(QStringLiteral("https://example.org/dav/"));
    m_user = field(this, "SyncUser", user);
    // The password field always starts empty, whatever account is passed in.
    m_password = field(this, "SyncPassword", QString());
    // Password echo mode hides the typed characters.
    m_password->setEchoMode(QLineEdit::Password);
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("Адрес сервера:"), m_server);
    form->addRow(QStringLiteral("Пользователь:"), m_user);
    form->addRow(QStringLiteral("Пароль:"), m_password);
    form->addRow(buttons(this));
}

QString SyncAccountDialog::server() const
{
    // Surrounding spaces are dropped here and for the user name; the password is returned as
    // typed, since spaces may belong to it.
    return m_server->text().trimmed();
}
QString SyncAccountDialog::user() const
{
    return m_user->text().trimmed();
}
QString SyncAccountDialog::password() const
{
    return m_password->text();
}

SyncPasswordDialog::SyncPasswordDialog(QWidget* parent, const QString& user, const QString& server)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SyncPasswordDialog"));
    setWindowTitle(QStringLiteral("Синхронизация"));
    m_password = field(this, "SyncPassword", QString());
    m_password->setEchoMode(QLineEdit::Password);
    auto* form = new QFormLayout(this);
    // Both placeholders are filled in one arg call, so a '%1' or '%2' inside the user name is not
    // taken for the server's placeholder.
    form->addRow(QStringLiteral("Пароль пользователя «%1» на сервере «%2»:").arg(user, server),
                 m_password);
    form->addRow(buttons(this));
}

QString SyncPasswordDialog::password() const
{
    return m_password->text();
}

SyncBookDialog::SyncBookDialog(QWidget* parent, const QStringList& names, int current)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SyncBookDialog"));
    setWindowTitle(QStringLiteral("Синхронизация"));
    m_books = new QComboBox(this);
    m_books->setObjectName(QStringLiteral("SyncAddressBook"));
    m_books->addItems(names);
    m_books->setCurrentIndex(current);
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("Адресная книга:"), m_books);
    form->addRow(buttons(this));
}

int SyncBookDialog::chosen() const
{
    // The index into the names given to the constructor; -1 when the list was empty.
    return m_books->currentIndex();
}
