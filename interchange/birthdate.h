#pragma once

// The card's birth date is free text; vCard's BDAY is an ISO 8601 date. These two turn one
// into the other where that can be done exactly.

#include <QDate>
#include <QString>

#include <optional>

// A full date in the forms people write: "12.03.1970", "12/03/1970", "12-3-1970",
// "1970-03-12", "12 марта 1970 г.". Nothing for any other text or an impossible date.
std::optional<QDate> parseWrittenDate(const QString& text);

// A BDAY value as the card shows dates: "12.03.1970"; without a year "12.03"; a year and month
// "03.1970"; a year "1970". Date-times keep only their date. Anything else comes back as it is.
QString birthDateFromVCard(const QString& value);
