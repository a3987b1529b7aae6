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
// order is total and the same on every run. Each line's first 20 primary places are made once
// into a compact entry and sorted a place at a time (a radix sort from the first place), so only
// lines alike that far compare their keys; a listing with a character of no single primary
// weight is sorted by the collator's sort keys, made once a line into one buffer.
void sortCardListing(CardListing& listing, const SortThreads& threads = {});
