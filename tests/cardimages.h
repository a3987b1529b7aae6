#pragma once

// The generated test set of recognition: business cards painted from known field values in
// several layouts, typefaces, sizes and colours, and the ways a photograph or a scan spoils
// them. Everything is made again on each run from the code here; no image is kept.

#include "recognition/fieldrules.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

namespace cardimages {

// A card as the tests know it: the fields it must give and how the name is printed.
struct SampleCard
{
    CardFields fields;
    QString nameLine; // the name as the card prints it, in the order its people write it
};

enum class Layout
{
    Centred,
    LeftAligned,
    TwoColumns,
    LogoBlock,
    Vertical,
};

struct Style
{
    Layout layout = Layout::Centred;
    QString family;     // a typeface installed from Debian
    QString nameFamily; // the name's, often another
    QRgb ink = 0xff000000;
    QRgb paper = 0xffffffff;
    QRgb accent = 0xff1f4e79; // the name and the logo
    bool textured = false;    // a faint pattern on the paper
    bool surnameInCapitals = false;
    double textPoints = 8.5;
    double namePoints = 15;
};

enum class Degradation
{
    Clean,
    Rotation,      // a photograph at up to ±10°, the card on a table
    Perspective,   // taken from the side
    Blur,          // out of focus
    Noise,         // a dim room's grain
    Jpeg50,        // saved at JPEG quality 50
    LowResolution, // scanned at 150 dpi
    DimUneven,     // dim, lit from one side
    Turn90,        // the scan lies on its side
    Turn180,       // upside down
};
inline constexpr int DegradationCount = 10;
QString degradationName(Degradation degradation);

// The known cards, Russian and English, and a style for each (cycling through the layouts).
const QList<SampleCard>& sampleCards();
Style styleFor(int cardIndex);

// The card at `dpi` (85 × 55 mm, or 55 × 85 for the vertical layout).
QImage renderCard(const SampleCard& card, const Style& style, int dpi = 300);

// The rendered card spoiled one way; `randomStart` makes the same spoiling again.
QImage degrade(const QImage& card, Degradation degradation, quint32 randomStart);

} // namespace cardimages
