#pragma once

#include <JuceHeader.h>

#include "presets/PresetSession.h"

#include <atomic>

// Next, previous and program change: steps through the preset list of a preset session and loads
// the preset it lands on, and loads the default preset first. Lives beside the session (made
// after it, gone before it) and hears of its preset lists. Message thread unless said otherwise.
class PresetStepper : private PresetSession::Listener
{
public:
    explicit PresetStepper (PresetSession& core);
    ~PresetStepper() override;

    void loadNextPreset();
    void loadPreviousPreset();
    // The preset at that place of the list as it stands (a program change); none past its end.
    void loadPresetByIndex (int index);

    // The default preset, loaded once unless a state comes first: whether it has been asked for;
    // marking it asks for none. mayClaimDefaultPreset is a cheap look (no preset name known, not
    // yet asked for), claimDefaultPreset true for the one caller that marks it. Any thread,
    // lock-free.
    bool isDefaultPresetRequested() const noexcept { return defaultPresetRequested.load(); }
    void markDefaultPresetRequested() noexcept { defaultPresetRequested.store (true); }
    bool mayClaimDefaultPreset() const noexcept;
    bool claimDefaultPreset() noexcept { return ! defaultPresetRequested.exchange (true); }
    void loadDefaultPreset();

private:
    // The first preset list has arrived: a step asked for before it is taken now, once.
    void presetListArrived() override;
    void presetSessionChanged() override {}

    // Loads the preset that many places away in the list, wrapping round.
    void loadPresetStep (int step);

    PresetSession& core;
    // Steps asked for before the first list arrived; their sign says the direction.
    bool listArrived = false;
    int stepsWaitingForTheList = 0;
    std::atomic<bool> defaultPresetRequested { false };

    JUCE_DECLARE_NON_COPYABLE (PresetStepper)
};
