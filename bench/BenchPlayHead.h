#pragma once

#include <JuceHeader.h>

// A transport that plays at 120 BPM and never moves: enough for sections that read the tempo.
class BenchPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (120.0);
        info.setIsPlaying (true);
        return info;
    }
};
