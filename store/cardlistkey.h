#pragma once

// The card list's link to the card file: a list line is the card's key (surname, one blank,
// given names) and nothing else, so every lookup of a line's card goes through here.

#include "store/cardrecord.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class CardFile;

// A card list key in Windows-1251 and a quick comparison of a record with it, so a lookup over
// a large file decodes nothing.
class CardListKeyMatch
{
public:
    explicit CardListKeyMatch(const QString& key);
    bool matches(CardRecordView record) const;
    // The key's bytes; empty when no record can match it.
    const QByteArray& keyBytes() const { return m_key; }

private:
    QByteArray m_key;
    bool m_matchesNothing = false;
};

// Whether the record's key is `key`, in the file's own bytes.
bool hasListKey(CardRecordView record, QByteArrayView key);

// The longest key in bytes: a surname, the blank, given names.
inline constexpr int MaxListKeySize = cardformat::layout(CardField::Surname).capacity + 1 +
                                      cardformat::layout(CardField::GivenNames).capacity;

// Writes the record's key in the file's own bytes to `out`, which holds MaxListKeySize bytes;
// returns its length.
qsizetype writeListKey(CardRecordView record, char* out);

// The key of a record as the file's own bytes, the form CardListKeyMatch compares.
QByteArray cardListKeyBytes(CardRecordView record);

// A card as found in the card file: the record and its position (0-based record number).
struct ListedCard
{
    qint64 position = -1;
    CardRecord record;
};

// The card each line shows: the last card in file order whose key equals the line. One scan of
// the file for all lines; a line without a card gives nullopt. Throws CardFileError when the
// file cannot be read.
std::vector<std::optional<ListedCard>> findListedCards(CardFile& file, const QStringList& lines);

// The card a single line shows, found the same way.
std::optional<ListedCard> findListedCard(CardFile& file, const QString& line);
// The same for a key in the file's own bytes.
std::optional<ListedCard> findListedCard(CardFile& file, QByteArrayView key);

// Surname followed directly by the given names, at most 80 characters: the duplicate check's
// form of a card, in Windows-1251.
QByteArray joinedNames(const CardRecord& record);

// The duplicate check's comparison of a card with names typed: surname followed directly by the
// given names. Names that Windows-1251 cannot hold match no card.
class CardNameMatch
{
public:
    CardNameMatch(const QString& surname, const QString& givenNames);
    bool matches(CardRecordView record) const;

private:
    QByteArray m_joined;
    bool m_matchesNothing = false;
};
