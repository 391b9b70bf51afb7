#pragma once

#include <JuceHeader.h>

namespace plovix::platform
{

// Installs handlers for the fatal signals (segmentation fault, bus error, illegal instruction,
// arithmetic fault, abort) that write the crashing thread's backtrace to logFile, replacing any
// older log, and then hand the signal on to whatever handler the process had before. Only a crash
// whose stack passes through the module this code is linked into (the plug-in) is logged: the
// host's and other plug-ins' crashes are theirs.
// Calls nest: each install needs one remove; a nested install keeps the first file.
// Returns false when the handlers could not be installed (nothing is installed then).
bool installCrashLogWriter (const juce::File& logFile);

// Undoes one install; the last one puts the earlier handlers back, so no handler is left
// pointing into code that may be unloaded.
void removeCrashLogWriter();

} // namespace plovix::platform
