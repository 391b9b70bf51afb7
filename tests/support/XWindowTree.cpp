// Kept apart from JuceHeader.h: Xlib's type names clash with juce's.
#include "support/XWindowTree.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

#include <memory>

namespace
{
// A Display has to be closed by Xlib, not deleted. unique_ptr skips this call when the open failed
// and the pointer is null.
struct DisplayCloser
{
    void operator() (Display* d) const { XCloseDisplay (d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// Each call makes a new connection to the display named by the environment, null if that fails.
// The public functions hold theirs until they return, so every early return closes it as well.
DisplayPtr openDisplay() { return DisplayPtr (XOpenDisplay (nullptr)); }

// Counts the windows under this one but not the window itself: with two children, one of which has
// three of its own, the result is 2 + 3 = 5. A window that can't be queried counts as having none.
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

// Depth-first search that carries the best match so far through the references. Start it with an
// empty box and a depth of -1, so that the first viewable window wins over the 0x0 box.
void findLargest (Display* d, Window window, int depth, XWindowBox& best, int& bestDepth)
{
    XWindowAttributes attributes {};
    // IsViewable also requires all ancestors to be mapped, so a mapped child of a hidden window is
    // passed over.
    if (XGetWindowAttributes (d, window, &attributes) != 0 && attributes.map_state == IsViewable)
    {
        int x = 0, y = 0;
        Window child = 0;
        // A window's own x and y are relative to its parent. Translating its corner (0, 0) gives
        // the position on the root window at any nesting depth.
        XTranslateCoordinates (d, window, DefaultRootWindow (d), 0, 0, &x, &y, &child);
        const long area = (long) attributes.width * attributes.height, bestArea = (long) best.width * best.height;
        if (area > bestArea || (area == bestArea && depth > bestDepth))
        {
            best = { (unsigned long) window, x, y, attributes.width, attributes.height };
            bestDepth = depth;
        }
    }

    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (d, window, &root, &parent, &children, &count) == 0)
        return;
    for (unsigned int i = 0; i < count; ++i)
        findLargest (d, children[i], depth + 1, best, bestDepth);
    if (children != nullptr)
        XFree (children);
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
    // The server lists children from bottom to top, so the last box belongs to the topmost window.
    // Their parent is the root, so their x and y need no translation.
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

bool clickOnScreen (int x, int y, int button)
{
    const auto display = openDisplay();
    int event = 0, error = 0, major = 0, minor = 0;
    // The four numbers are required by the call but not used; what matters is whether the server
    // has XTEST at all.
    if (display == nullptr || ! XTestQueryExtension (display.get(), &event, &error, &major, &minor))
        return false;
    // The motion goes first because a button event lands wherever the pointer is. Screen -1 means
    // the one the pointer is on already.
    XTestFakeMotionEvent (display.get(), -1, x, y, CurrentTime);
    XTestFakeButtonEvent (display.get(), (unsigned) button, True, CurrentTime);
    XTestFakeButtonEvent (display.get(), (unsigned) button, False, CurrentTime);
    // Waits until the server has processed the events. The true that follows means they were sent,
    // not that a window reacted to them.
    XSync (display.get(), False);
    return true;
}

// Returns a box of zeros when there is no display or nothing viewable at or below the window.
XWindowBox largestWindowBelow (unsigned long window)
{
    XWindowBox best;
    int depth = -1;
    if (const auto display = openDisplay())
        findLargest (display.get(), (Window) window, 0, best, depth);
    return best;
}

void movePointerTo (int x, int y)
{
    if (const auto display = openDisplay())
    {
        XTestFakeMotionEvent (display.get(), -1, x, y, CurrentTime);
        XSync (display.get(), False);
    }
}

// Sends one half of a click, so that movePointerTo() can come between press and release for a
// drag. Each press needs a later call with false.
void pressLeftButton (bool down)
{
    if (const auto display = openDisplay())
    {
        XTestFakeButtonEvent (display.get(), 1, down ? True : False, CurrentTime);
        XSync (display.get(), False);
    }
}

// Types the text and then Return, into whichever window has the keyboard focus. Letters and digits
// work because their keysym names are the characters themselves; a space or punctuation mark has a
// word for a name and is not found this way.
bool typeOnScreen (const char* text)
{
    const auto display = openDisplay();
    int event = 0, error = 0, major = 0, minor = 0;
    if (display == nullptr || ! XTestQueryExtension (display.get(), &event, &error, &major, &minor))
        return false;
    // A keycode stands for a physical key, the same for "a" and "A", so a capital needs Shift held
    // around it: "A" becomes Shift down, key down, key up, Shift up.
    const auto press = [&display] (KeySym symbol, bool shifted) {
        const auto shift = XKeysymToKeycode (display.get(), XK_Shift_L);
        const auto code = XKeysymToKeycode (display.get(), symbol);
        if (shifted)
            XTestFakeKeyEvent (display.get(), shift, True, CurrentTime);
        XTestFakeKeyEvent (display.get(), code, True, CurrentTime);
        XTestFakeKeyEvent (display.get(), code, False, CurrentTime);
        if (shifted)
            XTestFakeKeyEvent (display.get(), shift, False, CurrentTime);
    };
    for (const char* c = text; *c != 0; ++c)
    {
        const char letter[2] = { *c, 0 };
        const bool upper = *c >= 'A' && *c <= 'Z';
        press (XStringToKeysym (letter), upper);
    }
    press (XK_Return, false);
    XSync (display.get(), False);
    return true;
}

bool pressWithControlOnScreen (char letter)
{
    const auto display = openDisplay();
    int event = 0, error = 0, major = 0, minor = 0;
    if (display == nullptr || ! XTestQueryExtension (display.get(), &event, &error, &major, &minor))
        return false;
    const char name[2] = { letter, 0 };
    const auto control = XKeysymToKeycode (display.get(), XK_Control_L);
    const auto code = XKeysymToKeycode (display.get(), XStringToKeysym (name));
    // Control has to go down before the letter and up after it, or the window would see a plain
    // letter.
    XTestFakeKeyEvent (display.get(), control, True, CurrentTime);
    XTestFakeKeyEvent (display.get(), code, True, CurrentTime);
    XTestFakeKeyEvent (display.get(), code, False, CurrentTime);
    XTestFakeKeyEvent (display.get(), control, False, CurrentTime);
    XSync (display.get(), False);
    return true;
}

// Takes a keysym name such as "Shift_L". The key is left down after a call with true, so a
// matching call with false must follow or later input is affected.
void holdKeyOnScreen (const char* keyName, bool down)
{
    if (const auto display = openDisplay())
    {
        XTestFakeKeyEvent (display.get(), XKeysymToKeycode (display.get(), XStringToKeysym (keyName)), down ? True : False, CurrentTime);
        XSync (display.get(), False);
    }
}

bool pressKeyOnScreen (const char* keyName)
{
    const auto display = openDisplay();
    int event = 0, error = 0, major = 0, minor = 0;
    if (display == nullptr || ! XTestQueryExtension (display.get(), &event, &error, &major, &minor))
        return false;
    const auto code = XKeysymToKeycode (display.get(), XStringToKeysym (keyName));
    XTestFakeKeyEvent (display.get(), code, True, CurrentTime);
    XTestFakeKeyEvent (display.get(), code, False, CurrentTime);
    XSync (display.get(), False);
    return true;
}

// True for windows that bypass the window manager, and for managed ones whose state property lists
// the "above" atom.
bool staysAboveOtherWindows (unsigned long window)
{
    const auto display = openDisplay();
    if (display == nullptr)
        return false;

    XWindowAttributes attributes {};
    if (XGetWindowAttributes (display.get(), (Window) window, &attributes) != 0 && attributes.override_redirect)
        return true;

    // True as the last argument looks the atom up without creating it. If no client has ever
    // interned the name, no window can carry that state.
    const auto state = XInternAtom (display.get(), "_NET_WM_STATE", True);
    const auto above = XInternAtom (display.get(), "_NET_WM_STATE_ABOVE", True);
    if (state == None || above == None)
        return false;

    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    bool found = false;
    // Reads up to 64 atoms from the start of the property. If it is absent or of another type, the
    // call still succeeds but the count is 0, so the loop finds nothing.
    if (XGetWindowProperty (display.get(), (Window) window, state, 0, 64, False, XA_ATOM, &type, &format, &count, &remaining, &data) == Success
        && data != nullptr)
    {
        // Xlib hands out 32-bit property items as an array of longs, which is the size of Atom,
        // even where a long has 64 bits.
        const auto* atoms = reinterpret_cast<const Atom*> (data);
        for (unsigned long i = 0; i < count; ++i)
            found = found || atoms[i] == above;
    }
    if (data != nullptr)
        XFree (data);
    return found;
}

std::string windowTitle (unsigned long window)
{
    std::string title;
    const auto display = openDisplay();
    XTextProperty property {};
    if (display == nullptr || XGetWMName (display.get(), (Window) window, &property) == 0)
        return title;

    char** list = nullptr;
    int count = 0;
    // A positive result is the number of characters that could not be converted, which still
    // yields a usable list; errors are negative.
    if (Xutf8TextPropertyToTextList (display.get(), &property, &list, &count) >= Success && list != nullptr)
    {
        if (count > 0)
            title = list[0];
        XFreeStringList (list);
    }
    // The property's bytes are a separate allocation from the converted list, so both are freed.
    // The title is already a copy.
    if (property.value != nullptr)
        XFree (property.value);
    return title;
}

namespace
{
// Tests for presence only. A missing property also gives Success, but with the type None, hence
// the second condition.
bool hasProperty (Display* display, Window window, const char* name)
{
    const auto atom = XInternAtom (display, name, True);
    if (atom == None)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    const auto found = XGetWindowProperty (display, window, atom, 0, 1, False, AnyPropertyType, &type, &format, &count, &remaining, &data) == Success
                       && type != None;
    if (data != nullptr)
        XFree (data);
    return found;
}
} // namespace

// Window managers that follow the EWMH standard set this property on the root window.
bool windowManagerRuns()
{
    const auto display = openDisplay();
    return display != nullptr && hasProperty (display.get(), DefaultRootWindow (display.get()), "_NET_SUPPORTING_WM_CHECK");
}

// A window manager puts WM_STATE on the client window, not on a frame it adds around it, so pass
// the application's own window.
bool managedByWindowManager (unsigned long window)
{
    const auto display = openDisplay();
    return display != nullptr && hasProperty (display.get(), (Window) window, "WM_STATE");
}

// Pixels come row by row: in an area 10 wide, column 3 of row 2 is at index 2 * 10 + 3 = 23. The
// result is empty if the image can't be had.
std::vector<std::uint32_t> screenPixels (const XWindowBox& area)
{
    std::vector<std::uint32_t> pixels;
    const auto display = openDisplay();
    if (display == nullptr || area.width <= 0 || area.height <= 0)
        return pixels;
    auto* image = XGetImage (display.get(), DefaultRootWindow (display.get()), area.x, area.y, (unsigned) area.width,
                             (unsigned) area.height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return pixels;
    pixels.reserve ((size_t) area.width * (size_t) area.height);
    for (int y = 0; y < area.height; ++y)
        for (int x = 0; x < area.width; ++x)
            pixels.push_back ((std::uint32_t) XGetPixel (image, x, y));
    XDestroyImage (image);
    return pixels;
}
