#pragma once

#include <QString>

// The statistics box's text for a card file of `cardCount` whole records. The words after the
// number are the same for every number.
QString statisticsText(qint64 cardCount);
