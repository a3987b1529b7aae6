#pragma once

// Where a window stored in the settings file may go: coordinates a screen can hold, and a place
// on a screen rather than off every one.

#include <QList>
#include <QRect>
#include <QtGlobal>

namespace windowplace {

// The coordinates and sizes a stored place keeps: what an X server's window can take, so that
// an edge worked out from a corner and a size fits an int with room to spare.
constexpr int MaxCoordinate = 32767;
int clampedCoordinate(qint64 coordinate);

// The rectangle of a stored place (right and bottom one past the window) read in 64 bits: its
// corner cut to MaxCoordinate, its width and height to ±MaxCoordinate (a negative one stays
// negative), so that a place far off keeps its size.
QRect storedRect(qint64 left, qint64 top, qint64 right, qint64 bottom);

// The window's rectangle when it overlaps one of `screens`; otherwise moved onto the nearest
// one, its size cut to that screen's. Unchanged when no screen is known. An empty rectangle
// counts as its top left point.
QRect ontoScreens(const QRect& window, const QList<QRect>& screens);

} // namespace windowplace
