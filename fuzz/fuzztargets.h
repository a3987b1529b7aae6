#pragma once

// The bodies of the fuzz targets, shared by the libFuzzer programs (built by fuzz.sh with
// clang) and by the test that replays the inputs kept under tests/fuzzinputs/ with any compiler.
// A broken rule aborts; a crash or a sanitizer report is the other kind of finding.

#include <cstddef>
#include <cstdint>

namespace fuzztargets {

// The record decoder: a 736-byte record from the input, its texts, keys and the code page.
int recordDecoder(const std::uint8_t* data, std::size_t size);

// The scan: the input as a whole card file, read by every reader of the store.
int cardScan(const std::uint8_t* data, std::size_t size);

} // namespace fuzztargets
