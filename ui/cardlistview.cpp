#include "ui/cardlistview.h"

#include <QCollator>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStringListModel>

#include <algorithm>
#include <numeric>

void sortCardListLines(QStringList& lines)
{
    QCollator collator(QLocale(QLocale::Russian, QLocale::Russia));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<QCollatorSortKey> keys;
    keys.reserve(lines.size());
    for (const QString& line : std::as_const(lines))
        keys.push_back(collator.sortKey(line));
    std::vector<qsizetype> order(lines.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const int byCollation = keys[a].compare(keys[b]);
        if (byCollation != 0)
            return byCollation < 0;
        return lines[a] < lines[b];
    });
    QStringList sorted;
    sorted.reserve(lines.size());
    for (qsizetype index : order)
        sorted.append(std::move(lines[index]));
    lines = std::move(sorted);
}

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
    QListView::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid())
        emit lineChosen();
}

void CardListView::keyPressEvent(QKeyEvent* event)
{
    const int before = currentLine();
    QListView::keyPressEvent(event);
    if (currentLine() != before)
        emit lineChosen();
}
