#include "output/heaptuning.h"

// Any header of the C library defines __GLIBC__ where it is glibc; without one the test below
// would never hold.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void keepHeapForLongJobs()
{
#if defined(__GLIBC__)
    // Blocks up to 4 MiB come from the heap, and up to 16 MiB of free heap stay with the
    // process; larger blocks (a listing of a million cards) are still mapped and unmapped.
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    mallopt(M_TRIM_THRESHOLD, 16 << 20);
#endif
}
