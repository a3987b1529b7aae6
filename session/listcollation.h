#pragma once

#include "store/cardlisting.h"

#include <cstddef>
#include <functional>
#include <thread>
#include <utility>

// Starts `work` on a thread of its own. Throws std::system_error when the system gives none.
std::jthread startSortThread(std::function<void()> work);

// When a sort takes a second thread, and how it gets one.
struct SortThreads
{
    // A listing of this many lines or more is sorted by two threads, where there are two
    // processors.
    std::size_t worthASecondThread = 200'000;
    unsigned processors = std::thread::hardware_concurrency();
    // When it throws std::system_error, the sort goes on on the calling thread alone.
    std::jthread (*startThread)(std::function<void()> work) = startSortThread;
};

// Puts card list lines in Russian collation, case-blind, ties broken by code point, so the
// order is total and the same on every run. The collation keys of all lines are made once, by
// one collator, into one buffer, and sorted by an 8-byte prefix held beside each line before
// the rest of the key is compared: a listing of every card sorts in one pass over compact data.
void sortCardListing(CardListing& listing, const SortThreads& threads = {});
