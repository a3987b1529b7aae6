// Colours and fonts of the card (pop-up menu Pop1) and of the card list (Pop2). Every item runs
// its dialog, applies the choice on OK, and saves the settings whether confirmed or cancelled.

#include "ui/tform1.h"

#include "appearance/cardlook.h"
#include "appearance/label3d.h"
#include "platform/dialogs.h"
#include "platform/maillabel.h"
#include "settings/storage.h"
#include "ui/cardlistview.h"

#include <QAction>
#include <QFrame>
#include <QMenu>

#include <algorithm>
#include <iterator>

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

// One item of the card's pop-up menu (Pop1) or the list's (Pop2).
struct CardLookItem
{
    // What of its controls the item changes.
    enum class Part
    {
        Background,
        TextColour,
        UpperShade, // of the raised name lines
        LowerShade,
        // Only the colour under the pointer: the e-mail line looks the same until the pointer
        // comes.
        ColourUnderPointer,
        Font,
    };
    const char* name;
    const char16_t* caption;
    Part part;
    // The controls it changes, by name. Its dialog opens on the first one's colour or font, or,
    // without `presetFromFirst`, on the colour the colour dialog was left with.
    const char* targets;
    bool presetFromFirst = true;
};

namespace {

using LookPart = CardLookItem::Part;

const CardLookItem CardLookItems[] = {
    // The lines and the card; the dividing lines of Panel1 keep their colour.
    {"P1", u"Цвет визитки", LookPart::Background, "L1 L2 L3 L4 L5 L6 L7 L8 L9 Panel4", false},
    {"C21", u"Цвет шрифта", LookPart::TextColour, "L2 L3"},
    {"P4", u"Цвет верхней тени", LookPart::UpperShade, "L2 L3"},
    {"P5", u"Цвет нижней тени", LookPart::LowerShade, "L2 L3"},
    {"C1", u"Организация", LookPart::TextColour, "L1"},
    {"C3", u"Должность", LookPart::TextColour, "L4"},
    {"C4", u"Адрес", LookPart::TextColour, "L5"},
    {"C5", u"Телефон", LookPart::TextColour, "L6"},
    {"C6", u"Коментарии", LookPart::TextColour, "L7"},
    {"C7", u"Дата рождения", LookPart::TextColour, "L8"},
    {"C8", u"E-Mail", LookPart::ColourUnderPointer, "L9"},
    {"C10", u"Цвет линий", LookPart::Background, "Panel1"},
    {"P7", u"Организация", LookPart::Font, "L1 E1"},
    {"P3", u"Ф.И.О.", LookPart::Font, "L2 L3 E2 E3"},
    {"P8", u"Должность", LookPart::Font, "L4 E4"},
    {"P9", u"Адрес", LookPart::Font, "L5 E5"},
    {"P10", u"Телефон", LookPart::Font, "L6 E6"},
    {"P11", u"Комментарии", LookPart::Font, "L7 E7"},
    {"P12", u"Дата рождения", LookPart::Font, "L8 E8"},
    {"P13", u"E-Mail (активный)", LookPart::Font, "L9 E9"},
    {"FontRx1", u"Шрифт", LookPart::Font, "RxEdit1"},
};

TmyLabel3d* raisedLine(QWidget* control)
{
    auto* line = qobject_cast<TmyLabel3d*>(control);
    Q_ASSERT(line);
    return line;
}

TColor colourOf(LookPart part, QWidget* control)
{
    switch (part) {
    case LookPart::Background:
        return cardlook::color(control);
    case LookPart::UpperShade:
        return raisedLine(control)->AShadeLeftTop();
    case LookPart::LowerShade:
        return raisedLine(control)->AShadeRightBottom();
    case LookPart::TextColour:
    case LookPart::ColourUnderPointer: // opens on the colour the line shows
    case LookPart::Font:
        break;
    }
    return cardlook::font(control).color;
}

void setColourOf(LookPart part, QWidget* control, TColor colour)
{
    switch (part) {
    case LookPart::Background:
        cardlook::setColor(control, colour);
        break;
    case LookPart::UpperShade:
        raisedLine(control)->setAShadeLeftTop(colour);
        break;
    case LookPart::LowerShade:
        raisedLine(control)->setAShadeRightBottom(colour);
        break;
    case LookPart::ColourUnderPointer: {
        auto* mailLine = qobject_cast<MailLabel*>(control);
        Q_ASSERT(mailLine);
        mailLine->setActiveColor(colour.toQColor());
        break;
    }
    case LookPart::TextColour:
    case LookPart::Font:
        cardlook::setTextColor(control, colour);
        break;
    }
}

} // namespace

QAction* TForm1::addLookItem(QMenu* menu, const char* name)
{
    const auto found =
        std::find_if(std::begin(CardLookItems), std::end(CardLookItems),
                     [&](const CardLookItem& item) { return qstrcmp(item.name, name) == 0; });
    Q_ASSERT(found != std::end(CardLookItems));
    const CardLookItem& item = *found;
    QAction* action = menu->addAction(QString::fromUtf16(item.caption));
    action->setObjectName(QLatin1String(name));
    connect(action, &QAction::triggered, this,
            [this, &item] { guarded([&] { chooseLook(item); }); });
    return action;
}

QWidget* TForm1::lookTarget(const QString& name)
{
    for (QWidget* control : m_lines) {
        if (control->objectName() == name)
            return control;
    }
    for (QWidget* control :
         std::initializer_list<QWidget*>{m_cardPanel, m_lowerPanel, m_cardList}) {
        if (control->objectName() == name)
            return control;
    }
    // Only the font items name an editor: they are built for it.
    createEditors();
    for (QWidget* control : m_editors) {
        if (control->objectName() == name)
            return control;
    }
    Q_ASSERT_X(false, "lookTarget", "a pop-up menu item names no control of the card");
    return nullptr;
}

void TForm1::chooseLook(const CardLookItem& item)
{
    QList<QWidget*> targets;
    for (const QString& name : QString::fromLatin1(item.targets).split(QLatin1Char(' ')))
        targets.append(lookTarget(name));
    if (item.part == LookPart::Font) {
        chooseCardFont(targets.first(), targets);
        return;
    }
    chooseCardColor(item.presetFromFirst ? std::optional(colourOf(item.part, targets.first()))
                                         : std::nullopt,
                    [&](TColor colour) {
                        for (QWidget* target : targets)
                            setColourOf(item.part, target, colour);
                    });
}
