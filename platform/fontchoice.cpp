/*
 * Maps between stored TFont values and the QFont the font dialog works with. installSubstitutions
 * registers Liberation faces under the Windows names so that a stored name resolves to an
 * installed face. shown opens the dialog on the face actually drawn, with a style matched by
 * weight. chosen copies back only the attributes that differ between the dialog's opening font and
 * its confirmed font.
 */
#include "platform/fontchoice.h"

#include <QFontDatabase>
#include <QFontInfo>

#include <cmath>
#include <cstdlib>

namespace fontchoice {

// Qt consults these when a family is requested, so a stored "Arial Cyr" draws with Liberation
// Sans.
void installSubstitutions()
{
    const QString serif = QStringLiteral("Liberation Serif");
    const QString sans = QStringLiteral("Liberation Sans");
    const QString mono = QStringLiteral("Liberation Mono");
    QFont::insertSubstitution(QStringLiteral("Times New Roman Cyr"), serif);
    QFont::insertSubstitution(QStringLiteral("Times New Roman"), serif);
    QFont::insertSubstitution(QStringLiteral("Courier New Cyr"), mono);
    QFont::insertSubstitution(QStringLiteral("Courier New"), mono);
    QFont::insertSubstitution(QStringLiteral("Arial Cyr"), sans);
    QFont::insertSubstitution(QStringLiteral("Arial"), sans);
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), sans);
}

// Among styles whose bold and italic flags match, the one nearest the wanted weight wins, and the
// first found wins a tie; for bold, a style at weight 700 beats one at 900.
QString styleOf(const QString& face, bool bold, bool italic)
{
    // Style names are the font's own (and may be translated), so they are picked by what they
    // draw, never by their text.
    const int wanted = bold ? QFont::Bold : QFont::Normal;
    QString best;
    int bestDistance = 0;
    for (const QString& style : QFontDatabase::styles(face)) {
        if (QFontDatabase::bold(face, style) != bold ||
            QFontDatabase::italic(face, style) != italic)
            continue;
        const int distance = std::abs(QFontDatabase::weight(face, style) - wanted);
        if (best.isEmpty() || distance < bestDistance) {
            best = style;
            bestDistance = distance;
        }
    }
    return best;
}

QFont shown(const TFont& stored, int pixelsPerInch)
{
    const QFont drawn = stored.toQFont();
    const QFontInfo drawnAs(drawn);
    // QFontInfo reports the family actually matched, so a substituted name such as "Times New
    // Roman" opens as the installed face the dialog can select.
    QFont font(drawnAs.family());
    font.setBold(drawn.bold());
    font.setItalic(drawn.italic());
    const QString style = styleOf(drawnAs.family(), drawn.bold(), drawn.italic());
    if (!style.isEmpty())
        font.setStyleName(style);
    font.setUnderline(drawn.underline());
    font.setStrikeOut(drawn.strikeOut());
    // A positive height is the character cell, drawn at that many pixels as well.
    const qint64 pixels = std::abs(qint64(stored.height));
    // The height's magnitude is taken as pixels: 16 at 96 pixels per inch gives mulDiv(16, 72, 96)
    // = 12 points. Height 0 uses the point size Qt resolved instead.
    const int points =
        pixels > 0 ? fontvalue::mulDiv(pixels, 72, pixelsPerInch) : drawnAs.pointSize();
    // A very small height converting to 0 points is raised to 1, which setPointSize accepts.
    font.setPointSize(qMax(1, points));
    return font;
}

TFont chosen(const TFont& stored, const QFont& before, const QFont& after,
             const QColor& colorBefore, const QColor& colorAfter, int pixelsPerInch)
{
    // takeFrom turns the whole of after into a stored font, but its fields are copied only where
    // after differs from before, so an untouched face keeps its Windows name.
    TFont taken = stored;
    taken.takeFrom(after, pixelsPerInch);
    TFont result = stored;
    if (after.family() != before.family())
        result.name = taken.name;
    // The size counts as changed when either the point size or the pixel size differs.
    if (after.pointSizeF() != before.pointSizeF() || after.pixelSize() != before.pixelSize())
        result.height = taken.height;
    // A style bit is set or cleared only when that effect was toggled; unticking italic clears
    // FontItalic and leaves the other bits as stored.
    const auto changeBit = [&](int bit, bool was, bool now) {
        if (was != now)
            result.style = now ? result.style | bit : result.style & ~bit;
    };
    changeBit(FontBold, before.bold(), after.bold());
    changeBit(FontItalic, before.italic(), after.italic());
    changeBit(FontUnderline, before.underline(), after.underline());
    changeBit(FontStrikeOut, before.strikeOut(), after.strikeOut());
    // rgb() ignores alpha, so a change of alpha alone leaves the stored colour.
    if (colorAfter.rgb() != colorBefore.rgb())
        result.color = TColor::fromQColor(colorAfter);
    return result;
}

} // namespace fontchoice
