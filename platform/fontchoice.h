#pragma once

// What the font dialog shows for a stored font, and the stored font it hands back. The stored
// names are often Windows fonts that exist here only as substitutions, which the dialog cannot
// select; so it shows the face the font is drawn with, and every attribute the user leaves
// alone comes back exactly as it was stored.

#include "settings/fontvalue.h"

#include <QColor>
#include <QFont>
#include <QString>

namespace fontchoice {

// The card's Windows font names and the faces that stand for them here.
void installSubstitutions();

// The style of `face` that draws bold and italic as asked (its regular weight preferred to a
// light or heavy one); empty when the face has no such style.
QString styleOf(const QString& face, bool bold, bool italic);

// The font the dialog opens on: the face `stored` is drawn with, its style and effects, and its
// size in whole points at `pixelsPerInch`.
QFont shown(const TFont& stored, int pixelsPerInch);

// `stored` with each attribute the user changed between `before` (the dialog as it opened) and
// `after` (as it was confirmed) taken from `after`: face, size, bold, italic, underline,
// strike-out and colour one by one. Character set and pitch stay.
TFont chosen(const TFont& stored, const QFont& before, const QFont& after,
             const QColor& colorBefore, const QColor& colorAfter, int pixelsPerInch);

} // namespace fontchoice
