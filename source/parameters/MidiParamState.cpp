// Saving and restoring a MidiParam as its state node and its settings node.

#include "parameters/MidiParam.h"

#include "parameters/ParameterAutomator.h"
#include "parameters/ParameterAutomators.h"
#include "parameters/ParameterStateNode.h"

#include <cmath>
#include <limits>

namespace keys = ParameterStateNode;

namespace
{
// A stored number, or the fallback when it is missing or not a finite number.
float readFinite (const juce::ValueTree& node, const juce::Identifier& key, float fallback)
{
    if (! node.hasProperty (key))
        return fallback;

    const auto v = (float) (double) node[key];
    return std::isfinite (v) ? v : fallback;
}

// Reads a stored current range into a set, kept inside the set's full range; an empty or
// reversed result gives the full range.
void readCurrentRange (const juce::ValueTree& node, const juce::Identifier& minKey, const juce::Identifier& maxKey, RangeSet& set)
{
    const auto& full = set.fullRange;
    const auto lo = juce::jmin (full.start, full.end);
    const auto hi = juce::jmax (full.start, full.end);

    set.currentRange.start = juce::jlimit (lo, hi, readFinite (node, minKey, full.start));
    set.currentRange.end = juce::jlimit (lo, hi, readFinite (node, maxKey, full.end));

    if (! (set.currentRange.start < set.currentRange.end))
        set.currentRange = full;
}
} // namespace

juce::Identifier MidiParam::getStateNodeType() const
{
    return identifier.isNull() ? juce::Identifier ("invalid") : identifier;
}

void MidiParam::saveState (juce::ValueTree parent)
{
    auto node = parent.getOrCreateChildWithName (getStateNodeType(), nullptr);
    saveShapeInto (node);

    // An automated parameter keeps its automator's base, a position; others their real value.
    auto* a = runningAutomator();
    node.setProperty (keys::value, (double) (a != nullptr ? a->getBaseValue() : getUnmodulatedRealValue()), nullptr);

    if (a != nullptr)
        a->saveState (node.getOrCreateChildWithName (keys::automator, nullptr));
    else
        node.removeChild (node.getChildWithName (keys::automator), nullptr);
}

void MidiParam::saveLinkedState (juce::ValueTree node) const
{
    // What the store holds, as a copy read it: the envelope never writes there, and a running
    // automator's swing is written over by the next block anyway.
    saveShapeInto (node);
    node.setProperty (keys::value, (double) getRealValue(), nullptr);
}

void MidiParam::saveShapeInto (juce::ValueTree& node) const
{
    auto* store = getValueObject();
    if (store == nullptr)
        return;

    auto shape = store->readShape();
    const auto& sets = shape->sets;
    node.setProperty (keys::unquantisedMin, (double) sets[ParameterValueObject::unquantisedSet].currentRange.start, nullptr);
    node.setProperty (keys::unquantisedMax, (double) sets[ParameterValueObject::unquantisedSet].currentRange.end, nullptr);
    node.setProperty (keys::beatMin, (double) sets[ParameterValueObject::beatSet].currentRange.start, nullptr);
    node.setProperty (keys::beatMax, (double) sets[ParameterValueObject::beatSet].currentRange.end, nullptr);
    node.setProperty (keys::pitchMin, (double) sets[ParameterValueObject::pitchSet].currentRange.start, nullptr);
    node.setProperty (keys::pitchMax, (double) sets[ParameterValueObject::pitchSet].currentRange.end, nullptr);
    node.setProperty (keys::units, shape->unitsText, nullptr);
    node.setProperty (keys::beatQuantisation, shape->beatQuantisation, nullptr);
    node.setProperty (keys::pitchScale, shape->pitchScaleMask, nullptr);
}

float MidiParam::getUnmodulatedRealValue() const
{
    auto* store = getValueObject();
    if (store == nullptr)
        return 0.0f;

    // Where the automator's swing crosses its middle.
    if (auto* a = runningAutomator())
        return valueInCurrentRange (removeRangeSkew (a->getBaseValue()));

    return store->getValue();
}

void MidiParam::loadState (juce::ValueTree parent, ParameterAutomators* automators)
{
    const auto beforeLoad = echoes.beforeLoad (getValue());

    if (isMetaParameter() || juce::Thread::currentThreadShouldExit())
        return;

    // Once the load is over, the host may still send these back: its block queue and its
    // controller can each hold one. Host writes during the load are not counted.
    const struct ArmEchoCheck
    {
        ~ArmEchoCheck()
        {
            param.echoes.armAfterLoad (before, param.getPlaybackContext().getBlocksStarted(), juce::Time::getMillisecondCounter());
        }
        MidiParam& param;
        HostEchoGuard::BeforeLoad before;
    } armEchoCheck { *this, beforeLoad };

    auto node = parent.getOrCreateChildWithName (getStateNodeType(), nullptr);
    {
        const juce::ScopedLock l (stateLock);
        paramState = node.createCopy();
    }

    auto* store = getValueObject();

    if (store == nullptr)
        return;

    if (! node.hasProperty (keys::value))
    {
        // The automator stops first, so the default reaches the value and not its base.
        if (auto* a = automatorPtr.load())
            a->setEnabled (false);

        setNormalisedValue (getDefaultValue(), true, 0.0);
        return;
    }

    setEnabled (true);

    if (juce::Thread::currentThreadShouldExit())
        return;

    if (persistence != ParamPersistence::settingsOnly)
        loadShapeFrom (node);

    const auto automatorNode = node.getChildWithName (keys::automator);

    auto* attached = automatorPtr.load();

    if (automatorNode.isValid() && attached == nullptr && automators != nullptr)
        attached = automators->getOrCreate (*this);

    if (attached != nullptr)
    {
        if (automatorNode.isValid())
            attached->loadState (automatorNode);
        else
            attached->setEnabled (false);
    }

    const auto stored = readFinite (node, keys::value, std::numeric_limits<float>::quiet_NaN());

    // A value that is not a finite number is ignored; others are kept inside the full range.
    if (std::isfinite (stored))
    {
        if (auto* a = runningAutomator())
        {
            a->setBaseValue (juce::jlimit (0.0f, 1.0f, stored));
        }
        else
        {
            RealtimeGrace::ReadScope scope;
            const auto& full = store->getFullRange();
            store->setValue (juce::jlimit (juce::jmin (full.start, full.end), juce::jmax (full.start, full.end), stored));
        }
    }

    notifyHost();
    postChangeMessage();
}

void MidiParam::loadShapeFrom (const juce::ValueTree& node)
{
    auto* store = getValueObject();
    if (store == nullptr)
        return;

    const auto unitsBefore = store->getUnitsText();
    const bool isMix = getName().containsIgnoreCase ("Mix");

    store->modifyShape ([&node] (ParameterValueObject::Shape& s)
    {
        readCurrentRange (node, keys::unquantisedMin, keys::unquantisedMax, s.sets[ParameterValueObject::unquantisedSet]);
        readCurrentRange (node, keys::beatMin, keys::beatMax, s.sets[ParameterValueObject::beatSet]);
        readCurrentRange (node, keys::pitchMin, keys::pitchMax, s.sets[ParameterValueObject::pitchSet]);
    });

    int q = node.getProperty (keys::beatQuantisation, 0);
    const int p = node.getProperty (keys::pitchScale, 1);

    if (unitsBefore == "%" || isMix)
        q = 0;

    if (store->hasBeatSet() && q != store->getBeatQuantisation())
        store->setBeatQuantisation (q);

    if (store->hasPitchSet() && p != store->getPitchScaleMask())
        store->setPitchScale (p);

    if (node.hasProperty (keys::units))
    {
        const auto units = node[keys::units].toString();

        if (units != store->getUnitsText())
            setUnits (units);
    }
}

void MidiParam::loadLinkedState (const juce::ValueTree& node)
{
    auto* store = getValueObject();
    if (store == nullptr || isMetaParameter() || juce::Thread::currentThreadShouldExit())
        return;

    // A copy without a stored value went back to its default, as a missing node does.
    if (! node.hasProperty (keys::value))
    {
        storeLegal (getDefaultValue());
        notifyHost();
        postChangeMessage();
        return;
    }

    setEnabled (true);
    loadShapeFrom (node);

    if (const auto stored = readFinite (node, keys::value, std::numeric_limits<float>::quiet_NaN()); std::isfinite (stored))
    {
        RealtimeGrace::ReadScope scope;
        const auto& full = store->getFullRange();
        store->setValue (juce::jlimit (juce::jmin (full.start, full.end), juce::jmax (full.start, full.end), stored));
    }

    notifyHost();
    postChangeMessage();
}

void MidiParam::saveSettings (juce::ValueTree settings)
{
    auto node = settings.getOrCreateChildWithName (getStateNodeType(), nullptr);
    node.setProperty (keys::inverted, isInverted(), nullptr);

    if (persistence == ParamPersistence::sessionAndSettings || persistence == ParamPersistence::settingsOnly)
        saveState (node);
}

void MidiParam::loadSettings (juce::ValueTree settings, ParameterAutomators* automators)
{
    auto node = settings.getOrCreateChildWithName (getStateNodeType(), nullptr);
    setInverted (node.getProperty (keys::inverted, false));

    if (persistence == ParamPersistence::sessionAndSettings || persistence == ParamPersistence::settingsOnly)
        loadState (node, automators);
}
