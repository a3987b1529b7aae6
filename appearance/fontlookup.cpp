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

// Whether Qt's font database holds `family`, as Qt's font matching looks a family up: by its
// name, ignoring case. (QFontDatabase::hasFamily first has fontconfig run its whole
// configuration over the name, which costs as much as loading a face.)
bool installed(const QString& family, const QStringList& families)
{
    for (const QString& listed : families) {
        // A family with several foundries is listed once for each, as "Family [Foundry]".
        const qsizetype foundry = listed.indexOf(QLatin1String(" ["));
        const QStringView name =
            foundry < 0 ? QStringView(listed) : QStringView(listed).left(foundry);
        if (name.compare(family, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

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
    const QStringList families = QFontDatabase::families();
    QString drawn = family;
    if (!installed(family, families)) {
        for (const QString& substitute : substitutes) {
            if (installed(substitute, families)) {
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
