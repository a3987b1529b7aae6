#pragma once

// The bodies of the fuzz targets of the settings file, shared by the libFuzzer programs (built
// by fuzz.sh with clang) and by the test that replays the inputs kept under tests/fuzzinputs/.
// A broken rule aborts; a crash or a sanitizer report is the other kind of finding.

#include <cstddef>
#include <cstdint>

namespace fuzztargets {

// The settings file: the input read as "kardoli.ini", a few keys set, the file written. Every
// line the save did not set comes back byte for byte; reading it again gives the values set.
int settingsFile(const std::uint8_t* data, std::size_t size);

// The settings values: the input's lines as the window's place, a font and a colour, restored
// by the settings component. No undefined behaviour, and every number cut to what a font or a
// screen can hold, the window on a screen.
int settingValues(const std::uint8_t* data, std::size_t size);

} // namespace fuzztargets
