// Kept apart from JuceHeader.h: Xlib's type names clash with juce's.
#include "support/XWindowTree.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <memory>

namespace
{
struct DisplayCloser
{
    void operator() (Display* d) const { XCloseDisplay (d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

DisplayPtr openDisplay() { return DisplayPtr (XOpenDisplay (nullptr)); }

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
    const auto display = openDisplay();
    return display != nullptr ? countBelow (display.get(), (Window) window) : 0;
}

std::vector<XWindowBox> shownTopLevelWindows()
{
    std::vector<XWindowBox> boxes;
    const auto display = openDisplay();
    if (display == nullptr)
        return boxes;

    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (display.get(), DefaultRootWindow (display.get()), &root, &parent, &children, &count) == 0)
        return boxes;
    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes attributes {};
        if (XGetWindowAttributes (display.get(), children[i], &attributes) != 0 && attributes.map_state == IsViewable)
            boxes.push_back ({ (unsigned long) children[i], attributes.x, attributes.y, attributes.width, attributes.height });
    }
    if (children != nullptr)
        XFree (children);
    return boxes;
}

bool clickOnScreen (int x, int y)
{
    const auto display = openDisplay();
    int event = 0, error = 0, major = 0, minor = 0;
    if (display == nullptr || ! XTestQueryExtension (display.get(), &event, &error, &major, &minor))
        return false;
    XTestFakeMotionEvent (display.get(), -1, x, y, CurrentTime);
    XTestFakeButtonEvent (display.get(), 1, True, CurrentTime);
    XTestFakeButtonEvent (display.get(), 1, False, CurrentTime);
    XSync (display.get(), False);
    return true;
}
