#include "parameters/HostEchoGuard.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Write = HostEchoGuard::Write;
constexpr auto blocks = HostEchoGuard::echoCheckBlocks;
constexpr auto window = HostEchoGuard::echoCheckMs;

void report (HostEchoGuard& guard, float value)
{
    guard.reporting ([value] { return value; });
}
} // namespace

TEST (HostEchoGuard, TheEchoOfAReportOvertakenByAnotherChangeIsIgnoredOnce)
{
    HostEchoGuard guard;
    report (guard, 0.3f);
    EXPECT_EQ (guard.classify (0.3f, 0, 0), Write::apply) << "nothing changed since the report";

    guard.changedSinceReport();
    EXPECT_EQ (guard.classify (0.3f, 0, 0), Write::ignore);
    EXPECT_EQ (guard.classify (0.4f, 0, 0), Write::apply) << "the host's own write";

    // A write taken clears the change: the host may then go back to the reported value.
    guard.took (0.4f, 0.3f, 0.4f);
    EXPECT_EQ (guard.classify (0.3f, 0, 0), Write::apply);

    // A report that never reached the host leaves the change standing.
    report (guard, 0.6f);
    guard.reportFailed();
    EXPECT_EQ (guard.classify (0.6f, 0, 0), Write::ignore);

    // A change landing while the value is read for a report is newer than that report.
    guard.reporting ([&guard] { guard.changedSinceReport(); return 0.8f; });
    EXPECT_EQ (guard.classify (0.8f, 0, 0), Write::ignore);
}

// The host holds what it wrote: it hears only of a write the parameter moved, with the value it
// became, and once, however often the same write is passed on with nothing changed in between.
TEST (HostEchoGuard, TheHostHearsOnlyOfWritesThatWereMovedAndOfEachOnce)
{
    struct Write
    {
        float before, written, after;
        bool told;
        const char* what;
    };
    const Write writes[] {
        { 0.2f, 0.5f, 0.5f, false, "a write that stands" },
        { 0.5f, 0.5f, 0.5f, false, "the same write again" },
        { 0.5f, 0.37f, 0.3f, true, "a write rounded to another value" },
        { 0.3f, 0.37f, 0.3f, false, "the same write passed on twice" },
        { 0.6f, 0.37f, 0.3f, true, "the same write after something else moved the value" },
        { 0.3f, 0.7f, 0.7f, false, "another write that stands" },
    };

    HostEchoGuard guard;
    for (const auto& w : writes)
        EXPECT_EQ (guard.took (w.written, w.before, w.after), w.told) << w.what;
}

// A report of a value the host holds would reach it as an edit: it is not sent.
TEST (HostEchoGuard, NoReportOfWhatTheHostHolds)
{
    HostEchoGuard guard;
    const auto value = [] (float v) { return [v] { return v; }; };

    EXPECT_EQ (guard.reporting (value (0.4f)), std::optional<float> (0.4f)) << "a first report";
    EXPECT_EQ (guard.reporting (value (0.4f)), std::nullopt) << "the same value again";

    guard.hostSent (0.6f);
    EXPECT_EQ (guard.reporting (value (0.6f)), std::nullopt) << "the host's own value";
    EXPECT_EQ (guard.reporting (value (0.4f)), std::optional<float> (0.4f)) << "a value it does not hold";

    guard.reportFailed();
    EXPECT_EQ (guard.reporting (value (0.4f)), std::optional<float> (0.4f)) << "a report that did not arrive";

    guard.hostReads (0.9f);
    EXPECT_EQ (guard.reporting (value (0.9f)), std::nullopt) << "a value the host read itself";
}

// After a load, up to two writes of the values from before it (the held one or the last reported)
// are copies; any other value ends the check, so the host may set an old value after it.
TEST (HostEchoGuard, CopiesFromBeforeALoadAreAskedToBeReportedAgain)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<float, Write>> writes;
    };
    const Case cases[] {
        { "the held value twice, then the third is the host's own",
          { { 0.3f, Write::reassert }, { 0.3f, Write::reassert }, { 0.3f, Write::apply } } },
        { "the reported value and the held one", { { 0.2f, Write::reassert }, { 0.3f, Write::reassert } } },
        { "the host's own value first ends the check", { { 0.9f, Write::apply }, { 0.3f, Write::apply } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        HostEchoGuard guard;
        report (guard, 0.2f);
        const auto before = guard.beforeLoad (0.3f);
        guard.armAfterLoad (before, 10, 5000);

        for (const auto& [value, expected] : c.writes)
            EXPECT_EQ (guard.classify (value, 10, 5000), expected) << "a write of " << value;
    }
}

// The copies come with the host's next blocks, however late the first one comes; the check ends
// only once those blocks have started and the while has passed. Both counters wrap around.
TEST (HostEchoGuard, TheLoadCheckEndsOnceBothItsBlocksAndItsTimeHavePassed)
{
    struct Case
    {
        const char* what;
        juce::uint32 armedBlock, armedMs, block, ms;
        bool checking;
    };
    const Case cases[] {
        { "right after the load", 100, 1000, 100, 1000, true },
        { "no block yet, long after", 100, 1000, 100, 1000 + window + 1, true },
        { "its blocks, but soon after", 100, 1000, 100 + blocks, 1000 + window, true },
        { "its blocks and its time", 100, 1000, 100 + blocks, 1000 + window + 1, false },
        { "one block short", 100, 1000, 100 + blocks - 1, 1000 + window + 1, true },
        { "across the counters' wrap", 0xfffffffeu, 0xffffff00u, 1, 0x10, true },
        { "past the wrap", 0xfffffffeu, 0xffffff00u, blocks, window, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        HostEchoGuard guard;
        guard.armAfterLoad (guard.beforeLoad (0.3f), c.armedBlock, c.armedMs);
        EXPECT_EQ (guard.isCheckingLoad (c.block, c.ms), c.checking);
        EXPECT_EQ (guard.classify (0.3f, c.block, c.ms), c.checking ? Write::reassert : Write::apply);
    }

    HostEchoGuard neverLoaded;
    EXPECT_FALSE (neverLoaded.isCheckingLoad (0, 0));
}
