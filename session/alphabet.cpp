/*
 * Builds each alphabet's tab captions and tests a card's Windows-1251 initial against the
 * "Показать все" range. It also picks the tab a change leaves active, treating the 28 tabs plus a
 * no-tab slot as one cycle of 29 positions.
 */
#include "session/alphabet.h"

namespace {
// 28 tabs and the position with no tab active.
constexpr int CyclePositions = 29;
constexpr int NoTabPosition = 28;
} // namespace

QStringList tabCaptions(Alphabet alphabet)
{
    QStringList captions;
    if (alphabet == Alphabet::Russian) {
        for (char16_t ch = u'А'; ch <= u'Я'; ++ch) {
            if (ch != u'Й' && ch != u'Ъ' && ch != u'Ы' && ch != u'Ь')
                captions << QString(QChar(ch));
        }
    } else {
        for (char ch = 'A'; ch <= 'Z'; ++ch)
            captions << QString(QChar(ch));
        captions << QString() << QString();
    }
    return captions;
}

bool listedByShowAll(unsigned char initial, Alphabet alphabet)
{
    if (alphabet == Alphabet::Russian)
        return initial >= 0xC0 && initial <= 0xDF;
    return initial >= 'A' && initial <= 'Z';
}

int turnedTabIndex(int current, const QStringList& captions, const QString& initial,
                   Alphabet alphabet)
{
    if (!initial.isEmpty()) {
        const int matching = captions.indexOf(initial);
        if (matching >= 0)
            return matching;
    }
    // With no matching caption: in Latin from tab 3, (3 + 26) % 29 = 0 gives tab 0; in Russian
    // from no tab (28), (28 + 28) % 29 = 27 gives tab 27.
    const int steps = alphabet == Alphabet::Russian ? 28 : 26;
    const int start = current < 0 ? NoTabPosition : current;
    const int end = (start + steps) % CyclePositions;
    return end == NoTabPosition ? -1 : end;
}
