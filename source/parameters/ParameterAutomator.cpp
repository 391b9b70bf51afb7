#include "parameters/ParameterAutomator.h"

#include "parameters/MidiParam.h"

namespace
{
const juce::Identifier baseValueKey ("baseValue");
const juce::Identifier enabledKey ("enabled");
} // namespace

ParameterAutomator::ParameterAutomator (MidiParam* t)
    : target (t),
      baseValue (t != nullptr ? t->getNormalisedValue() : 0.0f)
{
}

ParameterAutomator::~ParameterAutomator() = default;

void ParameterAutomator::setEnabled (bool shouldBeEnabled)
{
    if (enabled.exchange (shouldBeEnabled) == shouldBeEnabled)
        return;

    sendChangeMessage();
}

void ParameterAutomator::setBaseValue (float base) noexcept
{
    if (baseValue.load() != base)
        baseValue.exchange (base);
}

void ParameterAutomator::saveState (juce::ValueTree node)
{
    node.setProperty (baseValueKey, (double) getBaseValue(), nullptr);
    node.setProperty (enabledKey, target != nullptr && isEnabled(), nullptr);
}

void ParameterAutomator::loadState (juce::ValueTree node)
{
    const bool shouldBeEnabled = node.getProperty (enabledKey, false);
    setBaseValue ((float) (double) node.getProperty (baseValueKey, 0.5));
    setEnabled (shouldBeEnabled);
    sendChangeMessage();
}
