#pragma once

#include <atomic>
#include <cstdint>

// Counts the moments any parameter starts or stops needing work every block (an automator
// switched on or off, a modulation begun or ended), so a processor lists those few parameters
// again only after such a moment instead of visiting all of them every block. Lock-free; any
// thread. The count moves after the change it marks, so a reader that sees the new count sees
// the change too.
namespace ParameterActivity
{
inline std::atomic<std::uint32_t> changes { 0 };

inline void changed() noexcept { changes.fetch_add (1, std::memory_order_acq_rel); }
inline std::uint32_t current() noexcept { return changes.load (std::memory_order_acquire); }
} // namespace ParameterActivity
