// Kept apart from JuceHeader.h: Xlib's type names clash with juce's.
#include "support/XWindowTree.h"

#include <X11/Xlib.h>

namespace
{
int countBelow (Display* display, Window window)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
        return 0;
    int total = (int) count;
    for (unsigned int i = 0; i < count; ++i)
        total += countBelow (display, children[i]);
    if (children != nullptr)
        XFree (children);
    return total;
}
} // namespace

int countXDescendants (unsigned long window)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return 0;
    const auto count = countBelow (display, (Window) window);
    XCloseDisplay (display);
    return count;
}
