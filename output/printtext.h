#pragma once

// The print text: card values in, labelled lines with their character formats out. Every line
// takes the format current when it is appended; a change of the format holds for the rest of
// the run, across cards.

#include "output/cardoutputvalues.h"

#include <QString>

#include <utility>
#include <vector>

struct PrintFormat
{
    // The font is the print text's own throughout ("Courier New Cyr"); only size and style change.
    static constexpr int DefaultPointSize = 10; // 13 pixels on a 96-dpi screen

    int pointSize = DefaultPointSize;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;

    bool operator==(const PrintFormat&) const = default;
};

struct PrintLine
{
    QString text;
    PrintFormat format;

    bool operator==(const PrintLine&) const = default;
};

class PrintText
{
public:
    // Appends the block of one card.
    void appendCard(const CardOutputValues& card);

    const std::vector<PrintLine>& lines() const { return m_lines; }
    // Hands the lines appended so far to the caller; the current format stays.
    std::vector<PrintLine> takeLines() { return std::exchange(m_lines, {}); }
    PrintFormat currentFormat() const { return m_format; }

private:
    void append(const QString& text);
    // The label and the value's first line, then each further line of the value under it.
    void appendValue(const QString& label, const QString& value);

    std::vector<PrintLine> m_lines;
    PrintFormat m_format;
};

// The family the print text is set in.
QString printFontFamily();
