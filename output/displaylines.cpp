#include "output/displaylines.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <QTextOption>

#include <climits>

namespace {

// The characters a plain-text box starts a new paragraph at.
bool isBlockBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator;
}

// A block no wider than the box is one line. Tabs advance to tab stops, which only the
// layout knows.
bool fitsOnOneLine(const QString& block, const QFontMetricsF& metrics, qreal width)
{
    return !block.contains(QLatin1Char('\t')) && metrics.horizontalAdvance(block) <= width;
}

} // namespace

QStringList displayLines(const QString& text, const DisplayBox& box, int count)
{
    QStringList lines;
    lines.reserve(count);
    // The same options as the card's plain-text boxes: word wrap, a word longer than the box
    // broken anywhere.
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    const qreal width = box.width > 0 ? qreal(box.width) : qreal(INT_MAX);
    const QFontMetricsF metrics(box.font);

    qsizetype blockStart = 0;
    while (lines.size() < count && blockStart <= text.size()) {
        qsizetype blockEnd = blockStart;
        while (blockEnd < text.size() && !isBlockBreak(text.at(blockEnd)))
            ++blockEnd;
        const QString block = text.mid(blockStart, blockEnd - blockStart);
        if (block.isEmpty()) {
            lines.append(QString());
        } else if (fitsOnOneLine(block, metrics, width)) {
            // Most blocks are short: measuring them is much cheaper than laying them out.
            lines.append(block);
        } else {
            QTextLayout layout(block, box.font);
            layout.setTextOption(option);
            layout.beginLayout();
            while (lines.size() < count) {
                QTextLine line = layout.createLine();
                if (!line.isValid())
                    break;
                line.setLineWidth(width);
                lines.append(block.mid(line.textStart(), line.textLength()));
            }
            layout.endLayout();
        }
        blockStart = blockEnd + 1;
    }
    // An empty text shows no line at all.
    if (text.isEmpty())
        lines.clear();
    while (lines.size() < count)
        lines.append(QString());
    return lines;
}
