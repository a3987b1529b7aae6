#pragma once

// The field-by-field merge of a card against the last synced texts, and how a server contact
// becomes a card.

#include "interchange/vcardproperty.h"
#include "store/cardrecord.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace syncmerge {

struct FieldConflict
{
    CardField field;
    QString lost; // the value that did not win, kept in the conflicts file
};

// Per field: the side that changed it since `base` wins; a field changed on both sides to
// different values keeps the local value and reports the server's as lost. Without a base (the
// state was lost, or both sides added the card) a field empty on one side takes the other's
// value and two different texts are a conflict the same way.
CardFieldTexts merged(const std::optional<CardFieldTexts>& base, const CardFieldTexts& local,
                      const CardFieldTexts& server, QList<FieldConflict>& conflicts);

// The card a server contact's body gives, as the card file would store it (texts cut to
// their fields, characters Windows-1251 lacks as "?"); nothing when the body holds no contact.
std::optional<CardRecord> cardOfBody(const QByteArray& body);

// `card` with the texts of `texts` where they differ; other bytes kept as they were.
CardRecord withTexts(const CardRecord& card, const CardFieldTexts& texts);

// "Surname Given names", or what the card has instead.
QString displayName(const CardFieldTexts& texts);

} // namespace syncmerge
