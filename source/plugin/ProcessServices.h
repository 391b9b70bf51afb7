#pragma once

#include <JuceHeader.h>

#include "frame/SharedProcessData.h"

#include <memory>

// Where a process's services come from: the plug-in entry hands every instance it makes the same
// ones. They live while any instance (or any other holder) keeps them, and the next request after
// the last holder has let go builds them afresh, as a host that unloads every instance and loads
// one again expects. Building them also makes a fresh look-and-feel the default, so no component
// paints without one, and starts the pop-ups for texts queued on other threads.
class ProcessServices
{
public:
    // The live services, or new ones. Any thread; requests made while they are being built wait
    // and get the same ones.
    static std::shared_ptr<SharedProcessData> getInstance();
};
