#pragma once

// Writes cards as vCard 3.0: UTF-8, CR LF, lines folded at 75 octets.

#include "store/cardrecord.h"

#include <QByteArray>
#include <QList>

QByteArray writeVCard(const CardRecord& card);
// Appends the card's vCard to `out`, the same bytes writeVCard gives.
void appendVCard(QByteArray& out, CardRecordView card);
QByteArray writeVCards(const QList<CardRecord>& cards);

// Whether a card's UID is hashed with the processor's SHA instructions where it has them (the
// default) or in portable code: for the tests that require both to give the same UIDs. Answers
// whether they were used before.
bool useProcessorSha1(bool use);
