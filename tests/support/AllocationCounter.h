#pragma once

#include <cstddef>

namespace plovix::test
{
// Counts the heap allocations (operator new and the malloc family) the calling thread makes while
// the counter lives. Other threads are not counted. Counting needs the replacement allocation
// functions of AllocationCounter.cpp, which sanitizer builds leave out: there isAvailable() is
// false and tests that rely on the count should skip.
class AllocationCounter
{
public:
    AllocationCounter() noexcept;
    ~AllocationCounter() noexcept;

    std::size_t count() const noexcept;

    static bool isAvailable() noexcept;

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

private:
    std::size_t start;
};
} // namespace plovix::test
