/*
 * Paints a line of an item view itself when it is plain text that fits, and hands every other line
 * to QStyledItemDelegate::paint. The text is laid out once in a QTextLayout, measured against the
 * room the margins leave, and placed by the same alignment steps the style uses. Then the item
 * panel is drawn, and the line is drawn over it in a pen picked from the palette.
 */
#include "ui/cardlinedelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

#include <cmath>

namespace {

// A line the style would draw as one line of text and nothing else.
bool isPlainLine(const QStyleOptionViewItem& option)
{
    // Each of these features needs the style's own placement of check, icon or wrapped text.
    const auto others = QStyleOptionViewItem::HasCheckIndicator |
                        QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::WrapText;
    return !(option.features & others) && option.direction == Qt::LeftToRight &&
           !(option.state & (QStyle::State_HasFocus | QStyle::State_Editing)) &&
           !option.text.contains(QLatin1Char('\n')) &&
           option.backgroundBrush.style() == Qt::NoBrush;
}

} // namespace

void CardLineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& given,
                             const QModelIndex& index) const
{
    QStyleOptionViewItem option = given;
    initStyleOption(&option, index);
    // The fallback gets the caller's unchanged option, because the base class initialises its own
    // copy.
    if (!isPlainLine(option)) {
        QStyledItemDelegate::paint(painter, given, index);
        return;
    }
    const QWidget* widget = option.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    // One pixel more than the horizontal focus-frame margin on each side: a metric of 2 gives 3,
    // so a rect 200 wide leaves room for 194.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;

    QTextOption textOption;
    textOption.setWrapMode(QTextOption::ManualWrap);
    textOption.setTextDirection(option.direction);
    textOption.setAlignment(QStyle::visualAlignment(option.direction, option.displayAlignment));
    QTextLayout layout(option.text, option.font);
    layout.setTextOption(textOption);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    const int room = option.rect.width() - 2 * margin;
    if (line.isValid()) {
        line.setLineWidth(room);
        line.setPosition(QPointF(0, 0));
    }
    // Wider than the line leaves for it, the text is elided by the style.
    if (!line.isValid() || line.naturalTextWidth() > room) {
        layout.endLayout();
        QStyledItemDelegate::paint(painter, given, index);
        return;
    }
    // Where the style puts the text: its size aligned in the line, less the margins, and the
    // laid-out text aligned in that.
    const QSize textSize(int(std::ceil(line.naturalTextWidth())) + 2 * margin,
                         int(std::ceil(line.height())));
    QRect textRect = QStyle::alignedRect(option.direction, option.displayAlignment,
                                         textSize.boundedTo(option.rect.size()), option.rect);
    textRect.adjust(margin, 0, -margin, 0);
    // The line is narrowed to the text rect so that its alignment works within that rect.
    line.setLineWidth(textRect.width());
    layout.endLayout();
    const QRect layoutRect = QStyle::alignedRect(option.direction, option.displayAlignment,
                                                 layout.boundingRect().size().toSize(), textRect);

    painter->save();
    // The clip keeps overhanging glyphs out of neighbouring lines.
    painter->setClipRect(option.rect);
    // The panel, with any selection highlight, goes down before the text.
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &option, painter, widget);
    // Disabled when not enabled, Inactive when enabled in an inactive window, Normal otherwise.
    QPalette::ColorGroup group =
        option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(option.state & QStyle::State_Active))
        group = QPalette::Inactive;
    painter->setPen(option.palette.color(
        group, option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    line.draw(painter, layoutRect.topLeft());
    painter->restore();
}
