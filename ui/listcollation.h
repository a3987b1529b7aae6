#pragma once

class CardListing;

// Puts card list lines in Russian collation, case-blind, ties broken by code point, so the
// order is total and the same on every run. The collation keys of all lines are made once, by
// one collator, into one buffer, and sorted by an 8-byte prefix held beside each line before
// the rest of the key is compared: a listing of every card sorts in one pass over compact data.
void sortCardListing(CardListing& listing);
