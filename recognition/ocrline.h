#pragma once

// One line of text as the OCR engine read it, in the engine's reading order, with its words
// and their letters where the engine gave them.

#include <QList>
#include <QRect>
#include <QString>

struct OcrSymbol
{
    QString text;
    float confidence = 100; // 0…100
};

struct OcrWord
{
    QString text;
    QRect box;
    QList<OcrSymbol> symbols; // spell `text` letter by letter
};

struct OcrLine
{
    QString text;
    QRect box;              // in the pixels of the image the engine was given
    float confidence = 100; // the engine's mean word confidence, 0…100
    QList<OcrWord> words = {};
};
