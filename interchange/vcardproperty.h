#pragma once

// What the vCard reader and writer share: a card's nine texts and the names the writer uses to
// keep a text that no standard property can carry exactly.

#include "store/cardformat.h"

#include <QString>
#include <QStringList>

#include <array>

using cardformat::CardField;

// The nine texts of a card by CardField, line breaks as the card file keeps them (CR LF).
using CardFieldTexts = std::array<QString, cardformat::FieldCount>;

inline QString& fieldText(CardFieldTexts& texts, CardField field)
{
    return texts[std::size_t(field)];
}
inline const QString& fieldText(const CardFieldTexts& texts, CardField field)
{
    return texts[std::size_t(field)];
}

// The property that carries a field's exact text, "X-KARDOLIA-ADDRESS" and so on.
QString exactTextPropertyName(CardField field);
// The field's name as the user knows it from the empty editor.
QString fieldCaption(CardField field);
