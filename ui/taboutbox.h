#pragma once

#include <QDialog>

class Desktop;
class QLabel;
class QPushButton;
class UrlLabel;

// The about box: name, version, a short description, the project's two addresses and OK.
// Made once with the main window and shown again on every "О программе".
class TAboutBox : public QDialog
{
    Q_OBJECT
public:
    // The project's own addresses, kept here only.
    static QString mailAddress();
    static QString webAddress();

    TAboutBox(Desktop& desktop, QWidget* parent = nullptr);

    void OKButtonClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Puts the framed box in the middle of the framed main window (Qt's own placement guesses
    // the frame and leaves the box higher), on the main window's screen.
    void centreOnParent();

    QLabel* m_programIcon = nullptr;
    QLabel* m_productName = nullptr;
    QLabel* m_version = nullptr;
    QLabel* m_description = nullptr;
    UrlLabel* m_mailLine = nullptr; // agURLLabel1
    UrlLabel* m_webLine = nullptr;  // agURLLabel2
    QPushButton* m_okButton = nullptr;
};
