#pragma once

// The image side: a card's picture made ready for the OCR engine (grey, scaled to the size the
// engine reads best, light evened out, turned upright and straightened), read by Tesseract in
// Russian and English, and its lines handed to the field rules.

#include "recognition/fieldrules.h"
#include "recognition/ocrline.h"

#include <QImage>
#include <QList>
#include <QString>

#include <memory>

class JobProgress;

struct RecognizedCard
{
    CardFields fields;
    QList<OcrLine> lines; // as the engine read them, for a closer look
    int quarterTurns = 0; // how the picture was turned to stand upright (0…3, clockwise)
    double skewDegrees = 0;
};

// What the user is told of a picture in which no text of a card was found.
QString noCardTextMessage(const QString& fileName);

// One engine, loaded once (a few hundred milliseconds) and used for card after card. Not to be
// shared between threads: each thread that recognizes makes its own.
class CardRecognizer
{
public:
    CardRecognizer();
    ~CardRecognizer();
    CardRecognizer(const CardRecognizer&) = delete;
    CardRecognizer& operator=(const CardRecognizer&) = delete;

    // False, with the reason in errorString(), when the engine or its language data is missing.
    bool isReady() const;
    QString errorString() const;

    // Throws JobCancelled when `progress` answers false; a picture too small to hold text gives
    // no lines and empty fields.
    RecognizedCard recognize(const QImage& image, JobProgress* progress = nullptr);

private:
    struct Engine;
    std::unique_ptr<Engine> m_engine;
};
