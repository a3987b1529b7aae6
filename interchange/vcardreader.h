#pragma once

// Reads vCard 2.1, 3.0 and 4.0 files into card texts. Bytes in, cards out, with a note of
// everything that was passed over or changed on the way.

#include "interchange/vcardproperty.h"

#include <QByteArrayView>
#include <QList>
#include <QStringList>

struct VCardContact
{
    CardFieldTexts fields;
    // What of this card did not reach its fields as written, in Russian.
    QStringList notes;
};

struct VCardReadResult
{
    // False when the bytes hold no "BEGIN:VCARD" at all.
    bool isVCard = false;
    QList<VCardContact> contacts;
};

VCardReadResult readVCards(QByteArrayView bytes);
