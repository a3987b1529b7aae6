#include "appearance/fontlookup.h"

#include <QFontDatabase>
#include <QHash>
#include <QStringList>

namespace fontlookup {

namespace {

struct Lookup
{
    QStringList substitutes; // as they were when `drawn` was found
    QString drawn;
};

} // namespace

QString drawnFamily(const QString& family)
{
    const QStringList substitutes = QFont::substitutes(family);
    if (substitutes.isEmpty())
        return family;
    // The few card fonts are asked for again and again; the answer holds while their
    // substitutions do (the installed faces do not change while the program runs).
    static QHash<QString, Lookup> known;
    const auto found = known.constFind(family);
    if (found != known.cend() && found->substitutes == substitutes)
        return found->drawn;
    QString drawn = family;
    if (!QFontDatabase::hasFamily(family)) {
        for (const QString& substitute : substitutes) {
            if (QFontDatabase::hasFamily(substitute)) {
                drawn = substitute;
                break;
            }
        }
    }
    known.insert(family, Lookup{substitutes, drawn});
    return drawn;
}

QFont drawnFont(const TFont& font)
{
    QFont drawn = font.toQFont();
    drawn.setFamily(drawnFamily(font.name));
    return drawn;
}

} // namespace fontlookup
