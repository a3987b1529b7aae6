#pragma once

// The cards of chosen lines of a listing, read one at a time in the order of the lines, so a
// job over many lines (a page, a print) holds one card at a time however many it writes out.

#include "store/cardfile.h"
#include "store/cardlisting.h"
#include "store/jobprogress.h"

#include <functional>
#include <vector>

// Calls `visit` with the card of each of `lines` (line numbers of `listing`, in the order
// given), each read as it is visited. Each line shows the last card in file order stored under
// its key, as CardListing::cardOf finds it: while the file is as it was listed, the card is read
// by its record number; otherwise one scan finds the record numbers of all lines first. A line
// whose card has gone from the file is passed over. Reports progress after each line and throws
// JobCancelled when the progress says stop; throws CardFileError when the file cannot be read.
void forEachListedCard(CardFile& file, const CardListing& listing,
                       const std::vector<qsizetype>& lines,
                       const std::function<void(const ListedCard&)>& visit,
                       JobProgress* progress = nullptr);
