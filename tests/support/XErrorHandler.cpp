// Kept apart from JuceHeader.h: Xlib's type names clash with juce's.
#include <X11/Xlib.h>

#include <cstdio>

namespace
{
// A bare X server (Xvfb without a window manager) refuses some of the window properties JUCE sets.
// Xlib's default handler would end the process; JUCE installs its own only inside a JUCEApplication.
int logXError (Display*, XErrorEvent* event)
{
    std::fprintf (stderr, "X error %d (request %d) ignored\n", (int) event->error_code, (int) event->request_code);
    return 0;
}
} // namespace

void installLenientXErrorHandler()
{
    XSetErrorHandler (logXError);
}
