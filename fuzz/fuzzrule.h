#pragma once

#include <cstdio>
#include <cstdlib>

namespace fuzztargets {

// A rule the code under test must keep on every input: broken, the target aborts, which the
// fuzzer and the replay test both report.
inline void require(bool rule, const char* what)
{
    if (!rule) {
        std::fprintf(stderr, "broken rule: %s\n", what);
        std::abort();
    }
}

} // namespace fuzztargets
