#include "settings/colorvalue.h"

#include <QGuiApplication>
#include <QPalette>

namespace {

struct SystemColorRole
{
    int index;
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

// The desktop's scheme: the system colour indices as palette roles.
constexpr SystemColorRole systemColorRoles[] = {
    {0, QPalette::Active, QPalette::Button},             // scroll bar
    {1, QPalette::Active, QPalette::Dark},               // desktop
    {2, QPalette::Active, QPalette::Highlight},          // active caption
    {3, QPalette::Inactive, QPalette::Highlight},        // inactive caption
    {4, QPalette::Active, QPalette::Window},             // menu
    {5, QPalette::Active, QPalette::Base},               // window
    {6, QPalette::Active, QPalette::Shadow},             // window frame
    {7, QPalette::Active, QPalette::WindowText},         // menu text
    {8, QPalette::Active, QPalette::WindowText},         // window text
    {9, QPalette::Active, QPalette::HighlightedText},    // caption text
    {10, QPalette::Active, QPalette::Window},            // active border
    {11, QPalette::Inactive, QPalette::Window},          // inactive border
    {12, QPalette::Active, QPalette::Dark},              // application workspace
    {13, QPalette::Active, QPalette::Highlight},         // highlight
    {14, QPalette::Active, QPalette::HighlightedText},   // highlighted text
    {15, QPalette::Active, QPalette::Button},            // button face
    {16, QPalette::Active, QPalette::Mid},               // button shadow
    {17, QPalette::Disabled, QPalette::WindowText},      // grey text
    {18, QPalette::Active, QPalette::ButtonText},        // button text
    {19, QPalette::Inactive, QPalette::HighlightedText}, // inactive caption text
    {20, QPalette::Active, QPalette::Light},             // button highlight
    {21, QPalette::Active, QPalette::Shadow},            // 3D dark shadow
    {22, QPalette::Active, QPalette::Midlight},          // 3D light
    {23, QPalette::Active, QPalette::ToolTipText},       // tooltip text
    {24, QPalette::Active, QPalette::ToolTipBase},       // tooltip background
};

} // namespace

QColor TColor::toQColor() const
{
    if (isSystem()) {
        const QPalette palette = QGuiApplication::palette();
        for (const SystemColorRole& entry : systemColorRoles) {
            if (entry.index == systemIndex())
                return palette.color(entry.group, entry.role);
        }
        return palette.color(QPalette::Active, QPalette::WindowText);
    }
    const quint32 bits = quint32(value);
    return QColor(int(bits & 0xff), int((bits >> 8) & 0xff), int((bits >> 16) & 0xff));
}
