/*
 * Passes each libFuzzer input straight to the shared vCard reader target.
 */
#include "fuzz/vcardtargets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return fuzztargets::vcardReader(data, size);
}
