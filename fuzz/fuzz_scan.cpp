/*
 * Passes each libFuzzer input straight to the shared card-file scan target.
 */
#include "fuzz/fuzztargets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return fuzztargets::cardScan(data, size);
}
