/*
 * Moves the pointer, presses the left button and reads pixels over one X connection that the
 * functions share. A drag takes three calls: press, move, release. The input calls sync before
 * they return, so the server has handled the event by then, though the window that gets it may not
 * have redrawn yet. Without a display, input does nothing and queries return empty results.
 */
#include "support/XPointer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <memory>

namespace plovix::test
{
namespace
{
struct DisplayCloser
{
    void operator() (Display* d) const { XCloseDisplay (d); }
};

Display* display()
{
    // Opened on the first call and closed at process exit. A failed open is kept too: later calls
    // get null again and do not retry.
    static std::unique_ptr<Display, DisplayCloser> connection (XOpenDisplay (nullptr));
    return connection.get();
}

void visit (Display* d, Window window, int depth, XArea& best, int& bestDepth)
{
    XWindowAttributes attributes {};
    if (XGetWindowAttributes (d, window, &attributes) != 0 && attributes.map_state == IsViewable)
    {
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates (d, window, DefaultRootWindow (d), 0, 0, &x, &y, &child);
        const long area = (long) attributes.width * attributes.height;
        // The depth test decides ties: a 400x300 child at depth 1 replaces its 400x300 parent at
        // depth 0, while a 200x100 child leaves it in place.
        if (area > (long) best.width * best.height || (area == (long) best.width * best.height && depth > bestDepth))
        {
            best = { x, y, attributes.width, attributes.height };
            bestDepth = depth;
        }
    }

    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (d, window, &root, &parent, &children, &count) == 0)
        return;
    for (unsigned int i = 0; i < count; ++i)
        visit (d, children[i], depth + 1, best, bestDepth);
    if (children != nullptr)
        XFree (children);
}
} // namespace

XArea largestXWindowBelow (unsigned long window)
{
    XArea best;
    int depth = -1;
    if (auto* d = display())
        visit (d, (Window) window, 0, best, depth);
    return best;
}

void movePointerTo (int rootX, int rootY)
{
    if (auto* d = display())
    {
        XTestFakeMotionEvent (d, DefaultScreen (d), rootX, rootY, CurrentTime);
        XSync (d, False);
    }
}

void pressButton (bool down)
{
    if (auto* d = display())
    {
        XTestFakeButtonEvent (d, 1, down ? True : False, CurrentTime);
        XSync (d, False);
    }
}

std::vector<std::uint32_t> screenPixels (XArea area)
{
    std::vector<std::uint32_t> pixels;
    auto* d = display();
    if (d == nullptr || area.width <= 0 || area.height <= 0)
        return pixels;
    // The area has to lie within the root window, or the server answers with an error instead of
    // an image.
    auto* image = XGetImage (d, DefaultRootWindow (d), area.x, area.y, (unsigned) area.width, (unsigned) area.height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return pixels;
    pixels.reserve ((size_t) (area.width * area.height));
    for (int y = 0; y < area.height; ++y)
        for (int x = 0; x < area.width; ++x)
            pixels.push_back ((std::uint32_t) XGetPixel (image, x, y));
    XDestroyImage (image);
    return pixels;
}
} // namespace plovix::test
