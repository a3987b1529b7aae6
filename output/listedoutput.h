#pragma once

// The page and the print of chosen list lines, written card by card as each card is read: the
// memory a job takes does not grow with the number of cards, and no widget is touched on the
// way. Each reports progress after every line and stops at once when told to (JobCancelled),
// leaving nothing behind: no new page (a page written before stays as it was), the print job
// withdrawn (a PDF file printed before stays as it was).

#include "output/cardoutputvalues.h"
#include "output/printtext.h"
#include "store/cardfile.h"
#include "store/cardlisting.h"
#include "store/jobprogress.h"

#include <QString>

#include <functional>
#include <vector>

class QPrinter;

// Writes the HTML page `fileName` of the cards of `lines` (line numbers of `listing`, in this
// order). Throws OutputError when the page cannot be written, CardFileError when the card file
// cannot be read.
void writeHtmlPage(const QString& fileName, CardFile& file, const CardListing& listing,
                   const std::vector<qsizetype>& lines, const CardBoxes& boxes,
                   JobProgress* progress = nullptr);

// Hands each line of the print text of the cards of `lines` to `print`, card by card.
void forEachPrintLine(CardFile& file, const CardListing& listing,
                      const std::vector<qsizetype>& lines, const CardBoxes& boxes,
                      const std::function<void(const PrintLine&)>& print,
                      JobProgress* progress = nullptr);

// Prints the cards of `lines` on `printer`, one block of the print text per card. Throws
// OutputError when the printer cannot be used, CardFileError when the card file cannot be read.
void printCards(QPrinter& printer, CardFile& file, const CardListing& listing,
                const std::vector<qsizetype>& lines, const CardBoxes& boxes,
                JobProgress* progress = nullptr);
