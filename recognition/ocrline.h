#pragma once

// One line of text as the OCR engine read it, in the engine's reading order.

#include <QRect>
#include <QString>

struct OcrLine
{
    QString text;
    QRect box;              // in the pixels of the image the engine was given
    float confidence = 100; // the engine's mean word confidence, 0…100
};
