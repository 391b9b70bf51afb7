#pragma once

#include <JuceHeader.h>

#include "parameters/CustomPlayHead.h"
#include "parameters/RecentMidiHistory.h"

#include <atomic>

// What the processors of one process share about playing: the transport every processor's
// playback context follows, the last MIDI messages the main processors took in, and the sample
// rate and block size the last main processor was prepared with. The audio path reads its own
// processor's rate and size (PlaybackContext); these two are for views. The plug-in layer makes
// one per process with the process's services; what uses it is handed it.
class ProcessTransport
{
public:
    // The last 20 incoming MIDI messages of every main processor in the process.
    RecentMidiHistory recentMidiMessages;

    // The process's transport, which every processor's playback context follows.
    CustomPlayHead playHead;

    std::atomic<double> sampleRate { 44100.0 };
    std::atomic<int> blockSize { 512 };
};
