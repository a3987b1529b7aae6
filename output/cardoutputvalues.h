#pragma once

// The values of one card as printing and the HTML page take them: the single-line fields whole,
// the address, telephones and comments as the card's boxes show them, line by line.

#include "output/displaylines.h"
#include "store/cardrecord.h"

#include <QString>
#include <QStringList>

// The card's three wrapping boxes, in the fonts and widths they have on screen.
struct CardBoxes
{
    DisplayBox address;
    DisplayBox phone;
    DisplayBox comments;
};

struct CardOutputValues
{
    // Display lines kept of each box: printing shows four, the HTML page the first three.
    static constexpr int BoxLines = 4;

    QString organization;
    QString surname;
    QString givenNames;
    QString position;
    QStringList address; // BoxLines display lines each
    QStringList phone;
    QStringList comments;
    QString birthDate;
    QString email;
};

// The values of `record` laid out in `boxes`.
CardOutputValues cardOutputValues(const CardRecord& record, const CardBoxes& boxes);
// The first `count` display lines of the text of `field` in `box`.
QStringList cardBoxLines(const CardRecord& record, CardField field, const DisplayBox& box,
                         int count);
