#include "ui/cardlistview.h"

#include "ui/listcollation.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStringListModel>

CardListView::CardListView(QWidget* parent) : QListView(parent), m_model(new QStringListModel(this))
{
    setModel(m_model);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setUniformItemSizes(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

QStringList CardListView::lines() const
{
    return m_model->stringList();
}

int CardListView::lineCount() const
{
    return m_model->rowCount();
}

void CardListView::setLines(QStringList lines)
{
    sortCardListLines(lines);
    m_model->setStringList(lines);
}

void CardListView::clearLines()
{
    if (m_model->rowCount() > 0)
        m_model->setStringList({});
}

int CardListView::currentLine() const
{
    const QModelIndex index = currentIndex();
    return index.isValid() ? index.row() : -1;
}

void CardListView::setCurrentLine(int row)
{
    selectionModel()->setCurrentIndex(m_model->index(row), QItemSelectionModel::NoUpdate);
}

QString CardListView::lineText(int row) const
{
    return m_model->index(row).data().toString();
}

void CardListView::mousePressEvent(QMouseEvent* event)
{
    // Only the left button chooses lines: the right one opens the pop-up menu over the lines as
    // they are, so the current line stays the one whose card is on view.
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
    m_lineAtPress = currentLine();
    if (indexAt(event->position().toPoint()).isValid())
        emit lineChosen();
}

void CardListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    QListView::mouseDoubleClickEvent(event);
}

void CardListView::mouseReleaseEvent(QMouseEvent* event)
{
    QListView::mouseReleaseEvent(event);
    // A drag across the lines moves the current line: its card is the one to show.
    if (event->button() == Qt::LeftButton && m_lineAtPress >= 0 && currentLine() != m_lineAtPress)
        emit lineChosen();
    m_lineAtPress = -1;
}

void CardListView::keyPressEvent(QKeyEvent* event)
{
    const int before = currentLine();
    QListView::keyPressEvent(event);
    if (currentLine() != before)
        emit lineChosen();
}
