// Colours and fonts of the card (pop-up menu Pop1) and of the card list (Pop2). Every item runs
// its dialog, applies the choice on OK, and saves the settings whether confirmed or cancelled.

#include "ui/tform1.h"

#include "appearance/cardlook.h"
#include "appearance/label3d.h"
#include "platform/dialogs.h"
#include "platform/maillabel.h"
#include "settings/storage.h"
#include "ui/cardlistview.h"

#include <QFrame>

void TForm1::chooseCardColor(std::optional<TColor> preset, const std::function<void(TColor)>& apply)
{
    // The dialog shows the preset as a plain colour and keeps it, chosen or not.
    if (preset)
        m_colorDlgColor = preset->toQColor();
    if (const std::optional<QColor> chosen = m_dialogs.chooseColor(this, m_colorDlgColor)) {
        m_colorDlgColor = *chosen;
        apply(TColor::fromQColor(*chosen));
    }
    m_storage->SaveSettings();
}

void TForm1::chooseCardFont(QWidget* presetFrom, const QList<QWidget*>& targets)
{
    if (const std::optional<TFont> chosen =
            m_dialogs.chooseFont(this, cardlook::font(presetFrom))) {
        for (QWidget* target : targets)
            cardlook::setFont(target, *chosen);
    }
    m_storage->SaveSettings();
}

void TForm1::P1Click()
{
    // The lines and the card; the dividing lines of Panel1 keep their colour.
    chooseCardColor(std::nullopt, [this](TColor color) {
        for (QWidget* line : m_lines)
            cardlook::setColor(line, color);
        cardlook::setColor(m_cardPanel, color);
    });
}

void TForm1::C1Click()
{
    chooseCardColor(cardlook::font(m_lines[0]).color,
                    [this](TColor color) { cardlook::setTextColor(m_lines[0], color); });
}

void TForm1::C21Click()
{
    chooseCardColor(cardlook::font(m_surnameLine).color, [this](TColor color) {
        cardlook::setTextColor(m_surnameLine, color);
        cardlook::setTextColor(m_givenNamesLine, color);
    });
}

void TForm1::P4Click()
{
    chooseCardColor(m_surnameLine->AShadeLeftTop(), [this](TColor color) {
        m_surnameLine->setAShadeLeftTop(color);
        m_givenNamesLine->setAShadeLeftTop(color);
    });
}

void TForm1::P5Click()
{
    chooseCardColor(m_surnameLine->AShadeRightBottom(), [this](TColor color) {
        m_surnameLine->setAShadeRightBottom(color);
        m_givenNamesLine->setAShadeRightBottom(color);
    });
}

void TForm1::C3Click()
{
    chooseCardColor(cardlook::font(m_lines[3]).color,
                    [this](TColor color) { cardlook::setTextColor(m_lines[3], color); });
}

void TForm1::C4Click()
{
    chooseCardColor(cardlook::font(m_lines[4]).color,
                    [this](TColor color) { cardlook::setTextColor(m_lines[4], color); });
}

void TForm1::C5Click()
{
    chooseCardColor(cardlook::font(m_lines[5]).color,
                    [this](TColor color) { cardlook::setTextColor(m_lines[5], color); });
}

void TForm1::C6Click()
{
    chooseCardColor(cardlook::font(m_lines[6]).color,
                    [this](TColor color) { cardlook::setTextColor(m_lines[6], color); });
}

void TForm1::C7Click()
{
    chooseCardColor(cardlook::font(m_lines[7]).color,
                    [this](TColor color) { cardlook::setTextColor(m_lines[7], color); });
}

void TForm1::C8Click()
{
    // Only the colour under the pointer; the line looks the same until the pointer comes.
    chooseCardColor(cardlook::font(m_mailLine).color,
                    [this](TColor color) { m_mailLine->setActiveColor(color.toQColor()); });
}

void TForm1::C10Click()
{
    chooseCardColor(cardlook::color(m_lowerPanel),
                    [this](TColor color) { cardlook::setColor(m_lowerPanel, color); });
}

void TForm1::P7Click()
{
    chooseCardFont(m_lines[0], {m_lines[0], m_editors[0]});
}

void TForm1::P3Click()
{
    chooseCardFont(m_surnameLine, {m_surnameLine, m_givenNamesLine, m_editors[1], m_editors[2]});
}

void TForm1::P8Click()
{
    chooseCardFont(m_lines[3], {m_lines[3], m_editors[3]});
}

void TForm1::P9Click()
{
    chooseCardFont(m_lines[4], {m_lines[4], m_editors[4]});
}

void TForm1::P10Click()
{
    chooseCardFont(m_lines[5], {m_lines[5], m_editors[5]});
}

void TForm1::P11Click()
{
    chooseCardFont(m_lines[6], {m_lines[6], m_editors[6]});
}

void TForm1::P12Click()
{
    chooseCardFont(m_lines[7], {m_lines[7], m_editors[7]});
}

void TForm1::P13Click()
{
    chooseCardFont(m_mailLine, {m_mailLine, m_editors[8]});
}

void TForm1::FontRx1Click()
{
    chooseCardFont(m_cardList, {m_cardList});
}
