#pragma once

#include <QStyledItemDelegate>

// Draws a line of the card list as the style's item view does, but lays its text out once. The
// style lays a line's text out three times to place it (for the check, the decoration and the
// text) and again to see whether it must be elided; a line of plain text that fits needs none of
// that. A line that does not fit, or that has the focus frame, is left to the style.
class CardLineDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};
