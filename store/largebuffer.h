#pragma once

// Memory for the large arrays of a listing (the lines' keys and places, the entries of a sort).
// A block too large for the heap to keep between uses (32 MiB, the most the C library's heap
// grows its own threshold to) is mapped in huge pages where the system grants them, so filling it
// faults once every two megabytes instead of once every four kilobytes. Smaller blocks come from
// the heap, which hands the same pages out again from one listing to the next.

#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#include <sys/mman.h>

namespace largebuffer {

inline constexpr std::size_t HugePage = std::size_t(2) << 20;
inline constexpr std::size_t Threshold = std::size_t(32) << 20;

inline void* allocate(std::size_t bytes)
{
    if (bytes < Threshold) {
        if (void* block = std::malloc(bytes))
            return block;
        throw std::bad_alloc();
    }
    const std::size_t mapped = (bytes + HugePage - 1) / HugePage * HugePage;
    void* block =
        ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        throw std::bad_alloc();
    ::madvise(block, mapped, MADV_HUGEPAGE); // a hint: without it the pages are small
    return block;
}

inline void release(void* block, std::size_t bytes)
{
    if (bytes < Threshold)
        std::free(block);
    else
        ::munmap(block, (bytes + HugePage - 1) / HugePage * HugePage);
}

} // namespace largebuffer

template <class T> struct LargeBufferAllocator
{
    using value_type = T;

    LargeBufferAllocator() = default;
    template <class U> LargeBufferAllocator(const LargeBufferAllocator<U>&) {}

    T* allocate(std::size_t count)
    {
        return static_cast<T*>(largebuffer::allocate(count * sizeof(T)));
    }
    void deallocate(T* block, std::size_t count) { largebuffer::release(block, count * sizeof(T)); }

    template <class U> bool operator==(const LargeBufferAllocator<U>&) const { return true; }
};

// The same allocator, but an element made without a value is left uninitialised: for a buffer
// that is written right after it grows, so growing it does not write every byte twice.
template <class T> struct UninitialisedLargeBufferAllocator : LargeBufferAllocator<T>
{
    template <class U> struct rebind
    {
        using other = UninitialisedLargeBufferAllocator<U>;
    };

    UninitialisedLargeBufferAllocator() = default;
    template <class U>
    UninitialisedLargeBufferAllocator(const UninitialisedLargeBufferAllocator<U>&)
    {
    }

    template <class U> void construct(U* at) { ::new (static_cast<void*>(at)) U; }
    template <class U, class... Args> void construct(U* at, Args&&... args)
    {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};

// A vector whose storage, once large, lies in huge pages. Its elements are value-initialised on
// resize as usual; reserve() takes address space only.
template <class T> using LargeVector = std::vector<T, LargeBufferAllocator<T>>;
// One whose resize() leaves the new elements of a trivial type as they come.
template <class T>
using UninitialisedLargeVector = std::vector<T, UninitialisedLargeBufferAllocator<T>>;
