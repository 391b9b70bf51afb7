#pragma once

#include <cstdint>
#include <vector>

// The real pointer and screen of the test's X display, driven through the XTEST extension as a
// user's mouse would be: events reach whichever window is under the pointer, in any process or
// plug-in. Kept apart from JuceHeader.h: Xlib's type names clash with juce's.
namespace plovix::test
{
struct XArea
{
    int x = 0, y = 0, width = 0, height = 0; // on the root window
};

// The largest window at or below the given one, on the root window; the deepest of equals.
XArea largestXWindowBelow (unsigned long window);

void movePointerTo (int rootX, int rootY);
void pressButton (bool down);

// The pixels of an area of the screen, row by row (empty without a display).
std::vector<std::uint32_t> screenPixels (XArea area);
} // namespace plovix::test
