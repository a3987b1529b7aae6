#include "appearance/fontlookup.h"

#include <QFontDatabase>
#include <QHash>
#include <QStringList>

#include <optional>

namespace fontlookup {

namespace {

struct Lookup
{
    QStringList substitutes; // as they were when `drawn` was found
    QString drawn;
};

// The family as Qt's font database lists it, when it holds `family`: Qt's font matching looks
// a family up by its name, ignoring case. (QFontDatabase::hasFamily first has fontconfig run its
// whole configuration over the name, which costs as much as loading a face.)
std::optional<QString> listed(const QString& family, const QStringList& families)
{
    for (const QString& name : families) {
        // A family with several foundries is listed once for each, as "Family [Foundry]".
        const qsizetype foundry = name.indexOf(QLatin1String(" ["));
        const QString bare = foundry < 0 ? name : name.left(foundry);
        if (bare.compare(family, Qt::CaseInsensitive) == 0)
            return bare;
    }
    return std::nullopt;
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
    // Qt keeps substitutions in lower case: the family goes by the name it is installed under.
    QString drawn = family;
    if (!listed(family, families)) {
        for (const QString& substitute : substitutes) {
            if (const std::optional<QString> installed = listed(substitute, families)) {
                drawn = *installed;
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
