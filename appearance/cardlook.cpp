/*
 * Keeps the settings value of a control's background colour and font in dynamic properties, beside
 * the palette and QFont that Qt draws with. The setters write both. The getters trust a stored
 * value only while it still agrees with what the palette shows; otherwise they rebuild the value
 * from the palette.
 */
#include "appearance/cardlook.h"

#include "appearance/fontlookup.h"
#include "appearance/label3d.h"

#include <QPalette>
#include <QVariant>
#include <QWidget>

// Lets a TFont be stored in a QVariant property.
Q_DECLARE_METATYPE(TFont)

namespace {

constexpr const char* ColorProperty = "kardoliaColor";
constexpr const char* FontProperty = "kardoliaFont";

} // namespace

namespace cardlook {

TColor color(const QWidget* widget)
{
    const QColor shown = widget->palette().color(QPalette::Window);
    const QVariant stored = widget->property(ColorProperty);
    // A stored colour is returned only while it still converts to the colour shown; once the
    // palette has changed elsewhere, the shown colour is returned instead.
    if (stored.isValid()) {
        const TColor kept{stored.toInt()};
        if (kept.toQColor() == shown)
            return kept;
    }
    return TColor::fromQColor(shown);
}

void setColor(QWidget* widget, TColor color)
{
    widget->setProperty(ColorProperty, color.value);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color.toQColor());
    palette.setColor(QPalette::Base, color.toQColor());
    widget->setPalette(palette);
    // A 3D label paints its own background, and only while it is not transparent.
    if (!qobject_cast<TmyLabel3d*>(widget))
        widget->setAutoFillBackground(true);
    widget->update();
}

TFont font(const QWidget* widget)
{
    const QVariant stored = widget->property(FontProperty);
    TFont result;
    if (stored.canConvert<TFont>())
        result = stored.value<TFont>();
    else
        result.takeFrom(widget->font(), 96);
    const QColor shown = widget->palette().color(QPalette::WindowText);
    // The stored font is kept, but its colour follows the palette's WindowText.
    if (result.color.toQColor() != shown)
        result.color = TColor::fromQColor(shown);
    return result;
}

void setFont(QWidget* widget, const TFont& font)
{
    widget->setProperty(FontProperty, QVariant::fromValue(font));
    // The family goes through fontlookup, so the QFont names the family it is drawn with.
    widget->setFont(fontlookup::drawnFont(font));
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, font.color.toQColor());
    palette.setColor(QPalette::Text, font.color.toQColor());
    widget->setPalette(palette);
    widget->update();
}

void setTextColor(QWidget* widget, TColor color)
{
    // Going through font() and setFont() keeps the property, the drawn font and both text roles of
    // the palette in step.
    TFont changed = font(widget);
    changed.color = color;
    setFont(widget, changed);
}

} // namespace cardlook
