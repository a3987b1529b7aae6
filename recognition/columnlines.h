#pragma once

// Lines the engine ran across the gutter between two columns of a card, parted there, and the
// parts put back in reading order, column by column. A photograph at an angle leaves the lines
// of the two columns at almost one height, and the engine then reads them as one line; the
// words' boxes still show the gutter. No image here: boxes in, lines out.

#include "recognition/ocrline.h"

#include <QList>

// Lines are parted where two words stand further apart than this many times the smaller
// word's height, or at a lone stroke (the rule printed between the columns).
inline constexpr double GutterHeights = 2.0;

QList<OcrLine> linesByColumns(const QList<OcrLine>& lines);
