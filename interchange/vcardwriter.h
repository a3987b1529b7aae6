#pragma once

// Writes cards as vCard 3.0: UTF-8, CR LF, lines folded at 75 octets.

#include "store/cardrecord.h"

#include <QByteArray>
#include <QList>

QByteArray writeVCard(const CardRecord& card);
// Appends the card's vCard to `out`, the same bytes writeVCard gives.
void appendVCard(QByteArray& out, CardRecordView card);
QByteArray writeVCards(const QList<CardRecord>& cards);
