/*
 * Replaces the C and C++ allocation functions of the test program so that each allocation adds to
 * a counter of the calling thread, then passes the request on to glibc. An AllocationCounter
 * remembers the counter's value at its start and reports the difference. In sanitizer builds the
 * replacements are left out and isAvailable() says so.
 */
#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

// Sanitizers bring their own allocator: replacing it there would break them.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
 #define PLOVIX_COUNT_ALLOCATIONS 0
#elif defined(__has_feature)
 #if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
  #define PLOVIX_COUNT_ALLOCATIONS 0
 #endif
#endif
#ifndef PLOVIX_COUNT_ALLOCATIONS
 #define PLOVIX_COUNT_ALLOCATIONS 1
#endif

namespace
{
// One per thread, so the functions below need no lock and other threads cannot disturb a count. It
// only grows; nested counters each subtract their own start.
thread_local std::size_t allocations = 0;
} // namespace

namespace plovix::test
{
AllocationCounter::AllocationCounter() noexcept : start (allocations) {}
AllocationCounter::~AllocationCounter() noexcept = default;
std::size_t AllocationCounter::count() const noexcept { return allocations - start; }
bool AllocationCounter::isAvailable() noexcept { return PLOVIX_COUNT_ALLOCATIONS != 0; }
} // namespace plovix::test

#if PLOVIX_COUNT_ALLOCATIONS

extern "C"
{
// glibc's own entry points: calling malloc by its usual name in here would come back to the
// replacement.
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);

void* malloc (std::size_t size)
{
    ++allocations;
    return __libc_malloc (size);
}

void* calloc (std::size_t n, std::size_t size)
{
    ++allocations;
    return __libc_calloc (n, size);
}

void* realloc (void* p, std::size_t size)
{
    // Counts one for each call, even when the block grows in place.
    ++allocations;
    return __libc_realloc (p, size);
}

void free (void* p)
{
    __libc_free (p);
}
}

namespace
{
// Does not count itself, since the malloc it calls already does. Size 0 asks for one byte, because
// new must not return null.
void* allocate (std::size_t size)
{
    if (auto* p = malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    // Counted here because __libc_memalign goes past the counted malloc.
    ++allocations;

    if (auto* p = __libc_memalign ((std::size_t) alignment, size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return malloc (size == 0 ? 1 : size); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }

// Every form of delete can end in free, as glibc's free also takes blocks from memalign.
void operator delete (void* p) noexcept { free (p); }
void operator delete[] (void* p) noexcept { free (p); }
void operator delete (void* p, std::size_t) noexcept { free (p); }
void operator delete[] (void* p, std::size_t) noexcept { free (p); }
void operator delete (void* p, std::align_val_t) noexcept { free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { free (p); }

#endif
