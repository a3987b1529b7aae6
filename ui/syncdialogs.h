#pragma once

// The dialogs of "Файл → Синхронизация…": the account (server, user, password) and the choice
// of an address book. Plain widgets, shown through Dialogs::showModal so tests fill them in.

#include <QDialog>
#include <QList>
#include <QString>
#include <QUrl>

class QComboBox;
class QLineEdit;

class SyncAccountDialog : public QDialog
{
public:
    SyncAccountDialog(QWidget* parent, const QString& server, const QString& user);
    QString server() const;
    QString user() const;
    QString password() const;

private:
    QLineEdit* m_server;
    QLineEdit* m_user;
    QLineEdit* m_password;
};

// Asks only the password of a stored account, for this session.
class SyncPasswordDialog : public QDialog
{
public:
    SyncPasswordDialog(QWidget* parent, const QString& user, const QString& server);
    QString password() const;

private:
    QLineEdit* m_password;
};

class SyncBookDialog : public QDialog
{
public:
    // `names` of the address books found, `current` the one chosen at first.
    SyncBookDialog(QWidget* parent, const QStringList& names, int current);
    int chosen() const;

private:
    QComboBox* m_books;
};
