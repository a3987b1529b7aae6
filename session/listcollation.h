#pragma once

#include <cstddef>

class CardListing;

// Puts card list lines in Russian collation, case-blind, ties broken by code point, so the
// order is total and the same on every run. The collation keys of all lines are made once, by
// one collator, into one buffer, and sorted by an 8-byte prefix held beside each line before
// the rest of the key is compared: a listing of every card sorts in one pass over compact data.
//
// A listing of `worthASecondThread` lines or more is sorted by two threads, where the machine has
// two processors.
void sortCardListing(CardListing& listing, std::size_t worthASecondThread = 200'000);
