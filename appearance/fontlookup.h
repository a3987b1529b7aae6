#pragma once

// Fonts asked for under the family they are drawn with. The card's fonts are stored under
// Windows names that exist here only as substitutions (`QFont::insertSubstitution`). Qt looks
// such a name up first, misses it, and then has fontconfig sort every installed face as a
// fallback list for each face it loads; asked for by the substitute's own name, the same face
// is found at once and the fallbacks are sorted only when a character is missing.

#include "settings/fontvalue.h"

#include <QFont>
#include <QString>

namespace fontlookup {

// The family Qt draws `family` with when asked for it: `family` itself when it is installed or
// has no substitution, else the first of its substitutions that is installed (Qt tries them in
// that order), spelt as installed, else `family` (Qt then falls back as it will). On the window's
// thread only.
QString drawnFamily(const QString& family);

// `font.toQFont()` under the family it is drawn with.
QFont drawnFont(const TFont& font);

} // namespace fontlookup
