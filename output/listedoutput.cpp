#include "output/listedoutput.h"

#include "output/htmlpage.h"
#include "output/printjob.h"
#include "store/listedcards.h"

void writeHtmlPage(const QString& fileName, CardFile& file, const CardListing& listing,
                   const std::vector<qsizetype>& lines, const CardBoxes& boxes,
                   JobProgress* progress)
{
    // Until the commit, a page written before stays as it was.
    HtmlPageWriter page(fileName);
    forEachListedCard(
        file, listing, lines, [&](const ListedCard& card) { page.addCard(card.record, boxes); },
        progress);
    page.commit();
}

void forEachPrintLine(CardFile& file, const CardListing& listing,
                      const std::vector<qsizetype>& lines, const CardBoxes& boxes,
                      const std::function<void(const PrintLine&)>& print, JobProgress* progress)
{
    PrintText text;
    forEachListedCard(
        file, listing, lines,
        [&](const ListedCard& card) {
            text.appendCard(cardOutputValues(card.record, boxes));
            for (const PrintLine& line : text.takeLines())
                print(line);
        },
        progress);
}

void printCards(QPrinter& printer, CardFile& file, const CardListing& listing,
                const std::vector<qsizetype>& lines, const CardBoxes& boxes, JobProgress* progress)
{
    // The job starts also without a card: an empty text is an empty job. A failure or a cancel
    // before its end withdraws the job.
    PrintJob job(printer);
    forEachPrintLine(
        file, listing, lines, boxes, [&](const PrintLine& line) { job.print(line); }, progress);
    job.finish();
}
