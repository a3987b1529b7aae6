#include "ui/cardlistview.h"

#include "ui/cardlinedelegate.h"

#include <QAbstractListModel>
#include <QKeyEvent>
#include <QMouseEvent>

// The lines of a listing, each decoded only when the view asks for it. The listing is the
// session's, shared: the model holds the one it was last given until it is given another.
class CardListModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    const CardListing& listing() const { return *m_listing; }
    void setListing(std::shared_ptr<const CardListing> listing)
    {
        beginResetModel();
        m_listing = std::move(listing);
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_listing->size());
    }

    // The view's layout asks for the index of every line, twice: answered here without the
    // base class's calls of rowCount() and columnCount().
    QModelIndex index(int row, int column = 0, const QModelIndex& parent = {}) const override
    {
        if (parent.isValid() || column != 0 || row < 0 || row >= m_listing->size())
            return {};
        return createIndex(row, 0);
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_listing->size())
            return {};
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return m_listing->text(index.row());
        return {};
    }

private:
    std::shared_ptr<const CardListing> m_listing = std::make_shared<const CardListing>();
};

CardListView::CardListView(QWidget* parent) : QListView(parent), m_model(new CardListModel(this))
{
    setModel(m_model);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setUniformItemSizes(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setItemDelegate(new CardLineDelegate(this));
}

CardListView::~CardListView() = default;

QStringList CardListView::lines() const
{
    QStringList lines;
    lines.reserve(lineCount());
    for (qsizetype line = 0; line < m_model->listing().size(); ++line)
        lines.append(m_model->listing().text(line));
    return lines;
}

int CardListView::lineCount() const
{
    return m_model->rowCount();
}

void CardListView::setListing(std::shared_ptr<const CardListing> listing)
{
    m_model->setListing(std::move(listing));
}

void CardListView::clearLines()
{
    if (m_model->rowCount() > 0)
        m_model->setListing(std::make_shared<const CardListing>());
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
    return row >= 0 && row < lineCount() ? m_model->listing().text(row) : QString();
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
