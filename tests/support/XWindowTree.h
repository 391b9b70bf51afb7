#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The number of X windows below the given one, at any depth, on the test's display (0 when
// there is no display). A plug-in's embedded view shows up here as windows of its own.
int countXDescendants (unsigned long window);

// A window on the screen, in screen pixels.
struct XWindowBox
{
    unsigned long id = 0;
    int x = 0, y = 0, width = 0, height = 0;

    bool operator== (const XWindowBox& o) const { return id == o.id && x == o.x && y == o.y && width == o.width && height == o.height; }
};

// The shown top-level windows of the test's display, bottom to top. A plug-in's pop-up menus
// are among them, whichever copy of the toolkit opened them.
std::vector<XWindowBox> shownTopLevelWindows();

// A real click at a screen position through the XTest extension (the left button unless another
// is given: 3 is the right one), as a user's mouse gives it to whichever window is there (false
// without a display or the extension).
bool clickOnScreen (int x, int y, int button = 1);

// The largest shown window at or below the given one (the deepest of equals), in screen pixels.
XWindowBox largestWindowBelow (unsigned long window);

// The real pointer through the XTest extension: a move to a screen position, and the left button
// pressed or released wherever the pointer is.
void movePointerTo (int x, int y);
void pressLeftButton (bool down);

// Letters and digits typed on the real keyboard through the XTest extension, then Return, into
// whichever window has the keyboard focus (false without a display or the extension).
bool typeOnScreen (const char* text);

// A letter pressed on the real keyboard with Control held (Control-A selects a text field's
// whole text), into whichever window has the keyboard focus.
bool pressWithControlOnScreen (char letter);

// A key of the real keyboard (by its X name: "Shift_L", "Control_L", "Escape") held down or let go,
// or pressed and let go, through the XTest extension.
void holdKeyOnScreen (const char* keyName, bool down);
bool pressKeyOnScreen (const char* keyName);

// Whether a window is kept above every other one on the screen: one the window manager may not
// stack (override-redirect) or one that asks to stay on top (_NET_WM_STATE_ABOVE).
bool staysAboveOtherWindows (unsigned long window);

// A window's title as the window manager reads it (empty without a display or a title).
std::string windowTitle (unsigned long window);

// Whether a window manager runs on the test's display: one has named its check window on the root.
bool windowManagerRuns();

// Whether the window manager has taken a top-level window in: it marks the windows it manages
// with their state.
bool managedByWindowManager (unsigned long window);

// The pixels of an area of the screen, row by row (empty without a display).
std::vector<std::uint32_t> screenPixels (const XWindowBox& area);
