// The sections' part of the product's state: the children "AutoFilter" (with its "LFO") and
// "EnvelopeFollower" that every saved session and preset holds. Each child keeps a node per setting
// of its section, many of them copies of the product's own host parameters (the parameter table
// names them); a load applies the children after the product's nodes, so what they hold is what
// plays.
#include "frame/PlovixProcessor.h"

#include "parameters/ParameterStateNode.h"

#include <cmath>

namespace
{
namespace keys = ParameterStateNode;

const juce::Identifier filterChildType ("AutoFilter");
const juce::Identifier lfoChildType ("LFO");
const juce::Identifier followerChildType ("EnvelopeFollower");
const juce::Identifier oscillatorChildType ("WaveGenProcessor");
const juce::Identifier filterTypeKey ("filterType");
const juce::Identifier waveTypeKey ("waveType");
const juce::Identifier enabledNode ("intPlugEnabled");

// Calls fn (row, node) for each host parameter with a copy in one section child, in host order:
// the order the children have always held them in.
using SectionColumn = const char* HostParameterSpec::SectionNodes::*;

template <class Fn>
void forEachSectionNode (SectionColumn column, Fn&& fn)
{
    for (int row = 0; row < PlovixParameters::count; ++row)
        if (const char* node = PlovixParameters::specs[(size_t) row].sectionNodes.*column)
            fn (row, node);
}

constexpr SectionColumn filterNodes = &HostParameterSpec::SectionNodes::filter;
constexpr SectionColumn lfoNodes = &HostParameterSpec::SectionNodes::lfo;
constexpr SectionColumn followerNodes = &HostParameterSpec::SectionNodes::follower;

// A setting that is no host parameter, kept as a node of the same form.
struct Field
{
    const char* node;
    float start, end;
    const char* units;
    float defaultValue; // what a node without a value puts back
};

constexpr Field toneField { "Tone", 0.0f, 24.0f, "", 0.0f };
// A node without a value went to the default of its control: the middle of a square-law scale,
// cut to a whole number.
constexpr Field toneDepthField { "ToneDepth", 4.0f, 128.0f, "", 65.0f };
constexpr Field pitchOffsetField { "PitchOffset", -24.0f, 24.0f, "semis", 0.0f };
constexpr Field decaySlopeField { "DecaySlope", -100.0f, 100.0f, "%", 0.0f };

// The nodes of a section's own channel strip and switch, which nothing reads any more: written as
// a section always had them, so that older versions load these states as before.
void writePlainNode (juce::ValueTree& parent, const juce::Identifier& id, float start, float end, const char* units, float value)
{
    auto node = parent.getOrCreateChildWithName (id, nullptr);
    node.setProperty (keys::unquantisedMin, (double) start, nullptr);
    node.setProperty (keys::unquantisedMax, (double) end, nullptr);
    node.setProperty (keys::beatMin, 0.0, nullptr);
    node.setProperty (keys::beatMax, 1.0, nullptr);
    node.setProperty (keys::pitchMin, 0.0, nullptr);
    node.setProperty (keys::pitchMax, 1.0, nullptr);
    node.setProperty (keys::units, juce::String (juce::CharPointer_UTF8 (units)), nullptr);
    node.setProperty (keys::beatQuantisation, 0, nullptr);
    node.setProperty (keys::pitchScale, 1, nullptr);
    node.setProperty (keys::value, (double) value, nullptr);
}

void writeField (juce::ValueTree& parent, const Field& field, float value)
{
    writePlainNode (parent, field.node, field.start, field.end, field.units, value);
}

void writeStrip (juce::ValueTree& parent)
{
    writePlainNode (parent, "Volume", -80.0f, 6.0f, "dB", 0.0f);
    writePlainNode (parent, "Pan", -100.0f, 100.0f, "%", 0.0f);
    writePlainNode (parent, "Mute", 0.0f, 1.0f, "", 0.0f);
    writePlainNode (parent, "Solo", 0.0f, 1.0f, "", 0.0f);
}

// A stored number, or the fallback when it is missing or not a finite number.
float readValue (const juce::ValueTree& node, float fallback)
{
    if (! node.hasProperty (keys::value))
        return fallback;

    const auto v = (float) (double) node[keys::value];
    return std::isfinite (v) ? v : fallback;
}

// A field's value from its node, kept inside its range; its default when the node holds none.
float readField (const juce::ValueTree& parent, const Field& field)
{
    const auto node = parent.getChildWithName (field.node);
    if (! node.hasProperty (keys::value))
        return field.defaultValue;
    return juce::jlimit (field.start, field.end, readValue (node, field.defaultValue));
}

// The whole numbers a saved "filterType" names, also as text (states that came through XML hold
// their numbers as text). Zero for anything else.
int storedFilterType (const juce::var& stored)
{
    if (stored.isInt() || stored.isInt64())
        return (int) juce::jlimit<juce::int64> (-1, 1000, (juce::int64) stored);
    if (stored.isDouble())
    {
        const double value = stored;
        return value == std::floor (value) && std::abs (value) < 1000.0 ? (int) value : 0;
    }
    if (stored.isString())
    {
        const auto text = stored.toString().trim();
        return text.isNotEmpty() && text.length() < 4 && text.containsOnly ("0123456789") ? text.getIntValue() : 0;
    }
    return 0;
}
} // namespace

void PlovixProcessor::loadSectionStates (const juce::ValueTree& tree)
{
    if (const auto filterTree = tree.getChildWithName (filterChildType); filterTree.isValid())
    {
        forEachSectionNode (filterNodes, [&] (int row, const char* node) { param (row).loadLinkedState (filterTree.getChildWithName (node)); });

        // Responses outside 1 … 9 are refused and leave the current one.
        engine.getFilter().setFilterType (storedFilterType (filterTree.getProperty (filterTypeKey, (int) AutoFilterEngine::lowPass)));

        if (const auto lfoTree = filterTree.getChildWithName (lfoChildType); lfoTree.isValid())
        {
            const auto enabledState = lfoTree.getChildWithName (enabledNode);
            lfoEnabled.store (readValue (enabledState, 1.0f) != 0.0f);

            forEachSectionNode (lfoNodes, [&] (int row, const char* node) { param (row).loadLinkedState (lfoTree.getChildWithName (node)); });

            lfoTone.store (readField (lfoTree, toneField));
            lfoToneDepth.store (readField (lfoTree, toneDepthField));
            lfoPitchOffset.store (readField (lfoTree, pitchOffsetField));

            const auto oscillatorTree = lfoTree.getChildWithName (oscillatorChildType);
            engine.getFilter().loadLfoState (oscillatorTree);
            lfoWave.store ((int) oscillatorTree.getProperty (waveTypeKey, WaveGenerator::sine));
            repairLfoFreqUnits();
        }
    }

    if (const auto followerTree = tree.getChildWithName (followerChildType); followerTree.isValid())
    {
        forEachSectionNode (followerNodes, [&] (int row, const char* node) { param (row).loadLinkedState (followerTree.getChildWithName (node)); });

        decaySlope.store (readField (followerTree, decaySlopeField));
    }
}

void PlovixProcessor::saveSectionStates (juce::ValueTree& tree)
{
    juce::ValueTree filterTree (filterChildType);
    filterTree.setProperty (filterTypeKey, engine.getFilter().getFilterType(), nullptr);
    writePlainNode (filterTree, enabledNode, 0.0f, 1.0f, "", 1.0f);
    writePlainNode (filterTree, "Enabled", 0.0f, 1.0f, "", 1.0f);
    forEachSectionNode (filterNodes, [&] (int row, const char* node) { param (row).saveLinkedState (filterTree.getOrCreateChildWithName (node, nullptr)); });
    writeStrip (filterTree);

    juce::ValueTree lfoTree (lfoChildType);
    writePlainNode (lfoTree, enabledNode, 0.0f, 1.0f, "", lfoEnabled.load() ? 1.0f : 0.0f);
    forEachSectionNode (lfoNodes, [&] (int row, const char* node) { param (row).saveLinkedState (lfoTree.getOrCreateChildWithName (node, nullptr)); });
    writeField (lfoTree, toneField, lfoTone.load());
    writeField (lfoTree, toneDepthField, lfoToneDepth.load());
    writeField (lfoTree, pitchOffsetField, lfoPitchOffset.load());
    writeStrip (lfoTree);
    auto oscillator = lfoTree.getOrCreateChildWithName (oscillatorChildType, nullptr);
    engine.getFilter().saveLfoState (oscillator);
    // The shape the product holds, which the next block hands the oscillator.
    oscillator.setProperty (waveTypeKey, lfoWave.load(), nullptr);
    filterTree.appendChild (lfoTree, nullptr);
    tree.appendChild (filterTree, nullptr);

    juce::ValueTree followerTree (followerChildType);
    writePlainNode (followerTree, enabledNode, 0.0f, 1.0f, "", 1.0f);
    forEachSectionNode (followerNodes, [&] (int row, const char* node) { param (row).saveLinkedState (followerTree.getOrCreateChildWithName (node, nullptr)); });
    writeStrip (followerTree);
    writeField (followerTree, decaySlopeField, decaySlope.load());
    tree.appendChild (followerTree, nullptr);
}
