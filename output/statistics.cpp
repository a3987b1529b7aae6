/*
 * Builds the statistics sentence by putting the card count between two fixed phrases.
 */
#include "output/statistics.h"

QString statisticsText(qint64 cardCount)
{
    return QStringLiteral("Всего в базе содержится ") + QString::number(cardCount) +
           QStringLiteral(" визитных карточек.");
}
