#pragma once

// The field rules: lines an OCR engine read from a business card in, the card's fields out.
// No image is involved here, so each rule is tested on text alone.

#include "recognition/ocrline.h"
#include "store/cardrecord.h"

#include <QList>
#include <QString>

// A card's texts as recognized, line breaks as LF. A field that was not found is empty.
struct CardFields
{
    QString surname;
    QString givenNames;
    QString organization;
    QString position;
    QString phone; // one phone with its label ("тел.", "моб.", "факс") per line
    QString email;
    QString address;  // the address lines joined with ", "
    QString comments; // web addresses and whatever else was read, one line each

    friend bool operator==(const CardFields&, const CardFields&) = default;
};

// Every line goes to the field it most likely belongs to; what fits none goes to the comments.
CardFields cardFieldsFromLines(const QList<OcrLine>& lines);

// The record "Записать" would store for these texts: line breaks as CR LF, each text cut to
// its field's size by the store. The birth date stays empty (cards do not print one).
CardRecord cardRecordFromFields(const CardFields& fields);

// The fields of a record again, line breaks as LF: what the editors are filled with.
CardFields cardFieldsFromRecord(const CardRecord& record);
