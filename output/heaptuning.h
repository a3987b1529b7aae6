#pragma once

// Keeps the C library's heap from handing memory back to the system after every large block
// and taking it again moments later. Qt's PDF engine frees and allocates the buffers of a page
// at each page; with the library's adaptive defaults a print of many pages spends much of its
// time in mmap, munmap and trimming the heap. Called once at program start.
void keepHeapForLongJobs();
