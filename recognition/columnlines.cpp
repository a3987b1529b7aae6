#include "recognition/columnlines.h"

#include <QStringList>

#include <algorithm>

namespace {

// A rule between columns, as an engine reads it.
bool isStroke(const QString& word)
{
    return word == QLatin1String("|") || word == QLatin1String("[") || word == QLatin1String("]");
}

OcrLine lineOf(const OcrLine& whole, qsizetype from, qsizetype to)
{
    OcrLine part;
    part.confidence = whole.confidence;
    QStringList texts;
    for (qsizetype i = from; i < to; ++i) {
        part.words.append(whole.words[i]);
        part.box |= whole.words[i].box;
        texts.append(whole.words[i].text);
    }
    part.text = texts.join(QLatin1Char(' '));
    return part;
}

struct Gutter
{
    int left;
    int right;
};

// The line in parts at its gutters; each gutter found is noted.
QList<OcrLine> parted(const OcrLine& line, QList<Gutter>& gutters)
{
    const QList<OcrWord>& words = line.words;
    QList<OcrLine> parts;
    qsizetype from = 0;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const bool stroke = isStroke(words[i].text) && i > 0 && i + 1 < words.size();
        const bool gap =
            i > 0 && words[i].box.left() - words[i - 1].box.right() >
                         GutterHeights * std::min(words[i].box.height(), words[i - 1].box.height());
        if (stroke) {
            if (i > from)
                parts.append(lineOf(line, from, i));
            gutters.append({words[i - 1].box.right(), words[i + 1].box.left()});
            from = i + 1;
        } else if (gap && i > from) {
            parts.append(lineOf(line, from, i));
            gutters.append({words[i - 1].box.right(), words[i].box.left()});
            from = i;
        }
    }
    if (parts.isEmpty())
        return {line};
    if (from < words.size())
        parts.append(lineOf(line, from, words.size()));
    return parts;
}

} // namespace

QList<OcrLine> linesByColumns(const QList<OcrLine>& lines)
{
    QList<Gutter> gutters;
    QList<OcrLine> parts;
    for (const OcrLine& line : lines)
        parts += parted(line, gutters);
    if (gutters.isEmpty())
        return lines;

    // The gutter is where all the gaps meet; gaps that do not meet are taken at their middle.
    int left = gutters.front().left;
    int right = gutters.front().right;
    for (const Gutter& g : gutters) {
        left = std::max(left, g.left);
        right = std::min(right, g.right);
    }
    const int middle =
        left <= right ? (left + right) / 2 : (gutters.front().left + gutters.front().right) / 2;

    // Runs of lines that keep to one side each are read left column first, each column from
    // the top; a line across the gutter stays where it was and ends a run.
    QList<OcrLine> ordered;
    QList<OcrLine> blank; // nothing read: kept, for a closer look, at the end
    QList<OcrLine> leftColumn;
    QList<OcrLine> rightColumn;
    const auto flush = [&] {
        const auto byTop = [](const OcrLine& a, const OcrLine& b) {
            return a.box.top() < b.box.top();
        };
        std::stable_sort(leftColumn.begin(), leftColumn.end(), byTop);
        std::stable_sort(rightColumn.begin(), rightColumn.end(), byTop);
        ordered += leftColumn;
        ordered += rightColumn;
        leftColumn.clear();
        rightColumn.clear();
    };
    for (const OcrLine& part : parts) {
        if (part.text.trimmed().isEmpty()) {
            blank.append(part);
        } else if (part.box.left() <= middle && part.box.right() >= middle) {
            flush();
            ordered.append(part);
        } else if (part.box.right() < middle) {
            leftColumn.append(part);
        } else {
            rightColumn.append(part);
        }
    }
    flush();
    return ordered + blank;
}
