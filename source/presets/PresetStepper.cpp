#include "presets/PresetStepper.h"

#include "presets/PresetSession.h"

#include <utility>

PresetStepper::PresetStepper (PresetSession& presetCore) : core (presetCore)
{
    core.addListener (this);
}

PresetStepper::~PresetStepper()
{
    core.removeListener (this);
}

void PresetStepper::loadNextPreset()
{
    loadPresetStep (1);
}

void PresetStepper::loadPreviousPreset()
{
    loadPresetStep (-1);
}

void PresetStepper::loadPresetByIndex (int index)
{
    core.loadPreset (core.getPresetNames()[index]);
}

bool PresetStepper::mayClaimDefaultPreset() const noexcept
{
    return ! core.getLoadedPreset().isPresetNameKnown() && ! defaultPresetRequested.load (std::memory_order_relaxed);
}

void PresetStepper::loadDefaultPreset()
{
    core.loadPreset ("Default");
}

void PresetStepper::presetListArrived()
{
    if (std::exchange (listArrived, true))
        return;
    if (const auto steps = std::exchange (stepsWaitingForTheList, 0); steps != 0)
        loadPresetStep (steps > 0 ? 1 : -1);
}

void PresetStepper::loadPresetStep (int step)
{
    // A program change before any preset menu was opened still finds the presets: the step is
    // taken once the first list arrives.
    const auto names = core.getPresetNames();
    const int n = names.size();
    if (n == 0)
    {
        if (! listArrived)
            stepsWaitingForTheList += step;
        return;
    }
    // A name not in the list counts as index -1: forward lands on the first, back on the one
    // before the last.
    const int i = names.indexOf (core.getLoadedPreset().getPresetName(), true);
    // A preset whose file is refused, or is missing and cannot be fetched, leaves the current name
    // as it was: the step goes on to the next name, so one such preset does not hold the stepping
    // at its place.
    for (int k = 1; k <= n; ++k)
        if (core.loadPreset (names[((i + k * step) % n + n) % n]))
            return;
}
