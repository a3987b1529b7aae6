#pragma once

// The two alphabets of the letter tabs and the rules that depend on them.

#include <QString>
#include <QStringList>

enum class Alphabet
{
    Russian,
    Latin
};

// 28 captions: А…Я without Ё, Й, Ъ, Ы, Ь; or A…Z followed by two empty captions.
QStringList tabCaptions(Alphabet alphabet);

// Whether "Показать все" lists a card whose surname starts with the Windows-1251 byte
// `initial`: А…Я (0xC0–0xDF) in Russian, A…Z in Latin.
bool listedByShowAll(unsigned char initial, Alphabet alphabet);

// The tab L5Change leaves active for a card with the given initial (its first surname
// character; empty when the surname is). `current` and the result are tab indexes, -1 for no
// tab active. A tab whose caption equals the initial wins; otherwise the strip moves forward
// along the cycle T1…T28, none, T1… by 28 positions in Russian and 26 in Latin.
int turnedTabIndex(int current, const QStringList& captions, const QString& initial,
                   Alphabet alphabet);
