#pragma once

// The colours and fonts of the card's controls as the settings file keeps them. A control keeps
// the value it was given (so a system colour stays a system colour) beside the palette and font
// Qt draws with; a colour the control took on its own since (the e-mail line under the pointer)
// is read back from its palette.

#include "settings/colorvalue.h"
#include "settings/fontvalue.h"

class QWidget;

namespace cardlook {

// The background colour.
TColor color(const QWidget* widget);
void setColor(QWidget* widget, TColor color);

// The font with its colour, which is the text colour.
TFont font(const QWidget* widget);
void setFont(QWidget* widget, const TFont& font);
void setTextColor(QWidget* widget, TColor color);

} // namespace cardlook
