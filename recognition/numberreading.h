#pragma once

// A number on a card (a phone, a postal code) read a second time by itself: which words of a
// line make one, and how the two readings become one. No image here; the recognizer crops and
// reads, these rules decide.

#include "recognition/ocrline.h"

#include <QList>
#include <QRect>

// Consecutive words of a line that are a number: digits and the signs phones are written with,
// at most one letter a word (an engine's "З" for "3"), five digits or more in all.
struct NumberRun
{
    qsizetype firstWord = 0;
    qsizetype lastWord = 0;
    QRect box; // the words' boxes together
};

QList<NumberRun> numberRuns(const OcrLine& line);

// The characters a second reading of a number may give.
inline constexpr char NumberCharacters[] = "0123456789+()-.,/ ";

// Puts the second reading's digits into the line where the engine was surer of them than in
// the first reading, digit by digit. The two readings are aligned only when they hold as many
// digits; otherwise the first stays. Answers whether the line changed.
bool mergeNumberReading(OcrLine& line, const NumberRun& run, const QList<OcrSymbol>& second);
