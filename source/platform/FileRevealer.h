#pragma once

#include <JuceHeader.h>

#include <functional>

namespace plovix::platform
{

// The one way this product shows a file to the user: the file manager opens the folder that holds
// it. The file itself is never opened, so nothing downloaded is ever run. On Linux "xdg-open" is
// started with the folder as its only argument (no shell), detached, and never waited for.
// False when nothing could be started. Message thread.
bool revealInFileManager (const juce::File& file);

// Replaces what revealInFileManager does (tests put a spy here); an empty function restores the
// file manager.
void setFileRevealer (std::function<bool (const juce::File&)> revealer);

} // namespace plovix::platform
