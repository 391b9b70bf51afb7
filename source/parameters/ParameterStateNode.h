#pragma once

#include <JuceHeader.h>

// Keys of a parameter's saved state node (a child of the caller's tree named by the parameter's
// identifier) and of its settings node, in the order they are written.
namespace ParameterStateNode
{
inline const juce::Identifier unquantisedMin { "UnQ_Prop_CurrentRange_min" };
inline const juce::Identifier unquantisedMax { "UnQ_Prop_CurrentRange_max" };
inline const juce::Identifier beatMin { "Beat_Prop_CurrentRange_min" };
inline const juce::Identifier beatMax { "Beat_Prop_CurrentRange_max" };
inline const juce::Identifier pitchMin { "Pitch_Prop_CurrentRange_min" };
inline const juce::Identifier pitchMax { "Pitch_Prop_CurrentRange_max" };
inline const juce::Identifier units { "units" };
inline const juce::Identifier beatQuantisation { "QIndex" };
inline const juce::Identifier pitchScale { "pitch_QIndex" };
inline const juce::Identifier value { "value" };
inline const juce::Identifier automator { "Automator" };

// On the settings node.
inline const juce::Identifier inverted { "inverted" };
} // namespace ParameterStateNode
