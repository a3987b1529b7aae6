#pragma once

// A server's contact kept as the server wrote it: a local edit rewrites only the properties of
// the card fields that changed, so a photo, a second e-mail, typed phones, categories and
// properties of other programs stay as they were.

#include "interchange/vcardproperty.h"
#include "store/cardrecord.h"

#include <QByteArray>
#include <QString>

namespace vcardpatch {

// The card's texts as the card file holds them.
CardFieldTexts textsOf(const CardRecord& card);

// The UID of the first contact in `body`, empty when it has none.
QString uidOf(const QByteArray& body);

// `body` with the properties of every field whose text differs between `before` and `after`
// replaced by those our own vCard of `after` has; every other line kept byte for byte. A
// body without "END:VCARD" is replaced by our own vCard of `after` whole.
QByteArray patched(const QByteArray& body, const CardFieldTexts& before, const CardRecord& after);

} // namespace vcardpatch
