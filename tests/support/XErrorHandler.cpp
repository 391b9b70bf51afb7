// Kept apart from JuceHeader.h: Xlib's type names clash with juce's.
#include <X11/Xlib.h>

#include <cstdio>
#include <mutex>
#include <set>
#include <utility>

namespace
{
// A bare X server (Xvfb without a window manager) refuses some of the window properties JUCE sets.
// Xlib's default handler would end the process; JUCE installs its own only inside a JUCEApplication.
// Each kind is logged once: JUCE repeats some on every paint, which would bury a failing test's report.
int logXError (Display*, XErrorEvent* event)
{
    static std::mutex lock; // each display connection reports on the thread that made the request
    static std::set<std::pair<int, int>> seen;
    const std::scoped_lock hold (lock);
    if (seen.insert ({ (int) event->error_code, (int) event->request_code }).second)
        std::fprintf (stderr, "X error %d (request %d) ignored (later ones of this kind are not logged)\n", (int) event->error_code,
                      (int) event->request_code);
    return 0;
}
} // namespace

void installLenientXErrorHandler()
{
    XSetErrorHandler (logXError);
}
