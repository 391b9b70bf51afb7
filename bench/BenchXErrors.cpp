// Kept apart from JuceHeader.h: Xlib's type names clash with juce's.
#include <X11/Xlib.h>

namespace
{
// A bare X server (Xvfb without a window manager) refuses some of the window properties JUCE sets
// on a desktop window; Xlib's default handler would end the benchmark (JUCE installs its own only
// inside a JUCEApplication).
int ignoreXError (Display*, XErrorEvent*) { return 0; }
} // namespace

void installLenientXErrorHandler()
{
    XSetErrorHandler (ignoreXError);
}
