#pragma once

#include "session/listcollation.h"
#include "store/cardlisting.h"

#include <QListView>
#include <QStringList>

#include <memory>

class CardListModel;

// The card list: a list view over a listing, several lines selectable. It signals a line
// choice when the user clicks a line or moves the current line with the keys.
class CardListView : public QListView
{
    Q_OBJECT
public:
    explicit CardListView(QWidget* parent = nullptr);
    ~CardListView() override;

    QStringList lines() const;
    int lineCount() const;
    // Shows these lines, as they are ordered, in place of all others.
    void setListing(std::shared_ptr<const CardListing> listing);
    void clearLines();

    // The line carrying the focus frame, -1 for none.
    int currentLine() const;
    // Moves the focus frame without selecting the line.
    void setCurrentLine(int row);
    QString lineText(int row) const;

signals:
    void lineChosen();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    CardListModel* m_model;
    int m_lineAtPress = -1; // the current line after the last left press, while it is held
};
