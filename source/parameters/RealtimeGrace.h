#pragma once

#include <functional>

// Lets the audio thread read objects that other threads replace, without locks or waiting.
//
// A reader (any thread, the audio thread included) holds a ReadScope while it follows pointers
// to replaceable objects: opening and closing one is two atomic operations, never a wait or an
// allocation, and a scope opened inside another on the same thread costs no atomic at all (the
// audio thread holds one around each block, so the reads within it are nearly free). A writer
// publishes the replacement first and then hands the old object to retire(); it is released once
// every scope that could still see it has closed. waitForReaders() blocks until every scope open
// at the time of the call has closed; call it from non-audio threads only, and never while the
// calling thread holds a ReadScope itself.
namespace RealtimeGrace
{
class ReadScope
{
public:
    ReadScope() noexcept;
    ~ReadScope() noexcept;

    ReadScope (const ReadScope&) = delete;
    ReadScope& operator= (const ReadScope&) = delete;

private:
    int slot;
};

// Runs release once no reader can still see what it releases. Not for the audio thread. The
// message thread counts as a reader between two of its visits to collect() (the parameter
// notifier's delivery makes them; a retire off the message thread posts one): what another thread
// retires waits for its next visit.
void retire (std::function<void()> release);

// Returns once every ReadScope open at the time of the call has closed, and runs the releases
// retired before the call.
void waitForReaders();

// Runs the releases that have become safe; never blocks on readers.
void collect();
} // namespace RealtimeGrace
