#pragma once

// The body of the vCard fuzz target, shared by its libFuzzer program (built by fuzz.sh with
// clang) and by the test that replays the inputs kept under tests/fuzzinputs/vcard/.
// A broken rule aborts; a crash or a sanitizer report is the other kind of finding.

#include <cstddef>
#include <cstdint>

namespace fuzztargets {

// The vCard reader: the input read whole and in small blocks alike, each card made a record as
// the import makes it, the records exported and read back to the same texts.
int vcardReader(const std::uint8_t* data, std::size_t size);

} // namespace fuzztargets
