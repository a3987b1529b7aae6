#pragma once

#include "store/cardrecord.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The first byte of the surname, or nothing for an empty surname: a letter tab lists the
// cards whose surname starts with the byte of its caption.
std::optional<unsigned char> surnameInitial(CardRecordView record);

// Drops leading and trailing characters whose code is 32 or less.
QString trimControl(const QString& text);

// The search box's text as typed: a single Latin letter becomes upper case, anything else
// stays as it is.
QString normalizedSearchText(const QString& text);

// Whether a card's surname starts the way the search text asks: the trimmed text T is compared
// with the first N characters of the surname, N the length of the text as typed, so blanks
// around the text ask for a surname that equals T exactly.
class SurnamePrefixMatch
{
public:
    explicit SurnamePrefixMatch(const QString& searchText);
    bool matches(CardRecordView record) const;

private:
    QByteArray m_trimmed; // Windows-1251
    qsizetype m_prefixLength = 0;
    bool m_matchesNothing = false;
};
