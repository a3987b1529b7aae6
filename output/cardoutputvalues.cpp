/*
 * Gathers one card's field texts for output, turning each stored CR LF into a single line break
 * first; the single-line fields are kept whole, and the address, phone and comments are cut into
 * display lines by displayLines.
 */
#include "output/cardoutputvalues.h"

namespace {

// Stored texts break lines with CR LF; the card shows each as one line break.
QString shown(const CardRecord& record, CardField field)
{
    QString text = record.text(field);
    // Texts without a CR are returned as read, with no replace pass.
    if (text.contains(QLatin1Char('\r')))
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text;
}

} // namespace

CardOutputValues cardOutputValues(const CardRecord& record, const CardBoxes& boxes)
{
    // Each box keeps BoxLines (4) display lines; displayLines pads a shorter text with empty ones.
    constexpr int lines = CardOutputValues::BoxLines;
    CardOutputValues values;
    values.organization = shown(record, CardField::Organization);
    values.surname = shown(record, CardField::Surname);
    values.givenNames = shown(record, CardField::GivenNames);
    values.position = shown(record, CardField::Position);
    values.address = cardBoxLines(record, CardField::Address, boxes.address, lines);
    values.phone = cardBoxLines(record, CardField::Phone, boxes.phone, lines);
    values.comments = cardBoxLines(record, CardField::Comments, boxes.comments, lines);
    values.birthDate = shown(record, CardField::BirthDate);
    values.email = shown(record, CardField::EMail);
    return values;
}

QStringList cardBoxLines(const CardRecord& record, CardField field, const DisplayBox& box,
                         int count)
{
    // Line breaks are normalised before wrapping; displayLines splits at CR and at LF alike, so a
    // raw CR LF would add an empty line between the two blocks.
    return displayLines(shown(record, field), box, count);
}
