#include "parameters/MidiParam.h"

#include "parameters/MakeIdentifier.h"
#include "parameters/MessageThreadCheck.h"
#include "parameters/ParameterAutomator.h"
#include "parameters/ValueText.h"
#include "platform/ProductIdentity.h"

#include <cmath>
#include <exception>
#include <utility>

std::atomic<bool> directGestureFlag { true };

namespace
{
const juce::Identifier valueKey ("value");
constexpr int versionHint = ProductIdentity::parameterVersionHint;

float clamp01 (float x) noexcept { return juce::jlimit (0.0f, 1.0f, x); }

juce::String identifierOrInvalid (const juce::Identifier& id)
{
    return id.isNull() ? juce::String ("invalid") : id.toString();
}
} // namespace

//==============================================================================
MidiParam::MidiParam (const juce::String& paramName, juce::NormalisableRange<float> range)
    : RangedAudioParameter (juce::ParameterID (paramName, versionHint), paramName)
{
    auto* store = new ParameterValueObject();
    store->setRangeSet (ParameterValueObject::unquantisedSet, range);
    attachTo (store);
    setIdentifier (paramName);
    notifier.add (this);
}

MidiParam::MidiParam (const juce::String& paramName, MidiParam* other)
    : RangedAudioParameter (juce::ParameterID (paramName, versionHint), paramName)
{
    attachTo (other->getValueObject());
    setIdentifier (paramName.isNotEmpty() ? paramName : identifierOrInvalid (other->getIdentifier()));
    persistence = other->persistence;
    linkTo (other, true);
    notifier.add (this);
}

MidiParam::MidiParam (MidiParam* other)
    : RangedAudioParameter (juce::ParameterID (identifierOrInvalid (other->getIdentifier()), versionHint),
                            other->getName())
{
    attachTo (other->getValueObject());
    linkTo (other, true);
    notifier.add (this);
}

MidiParam::~MidiParam()
{
    notifier.remove (this);
    learner.stopPendingWork();
    detachFromStore();
    // No audio-thread call may still be on its way into this parameter or its old store.
    RealtimeGrace::waitForReaders();
    valueObject = nullptr;
    masterReference.clear();
    automatorPtr.store (nullptr);
    automator.reset();
}

//==============================================================================
void MidiParam::setIdentifier (const juce::String& paramName)
{
    const auto reduced = makeIdentifier (paramName);

    if (reduced.isEmpty())
        return;

    identifier = reduced;
    learner.setIdentifier (identifier.toString());

    if (getName() == "none")
        setName (paramName);
}

void MidiParam::setName (const juce::String& newName)
{
    displayName = newName;
    const auto reduced = makeIdentifier (newName);

    if (reduced.isNotEmpty() && identifier == juce::Identifier ("none"))
    {
        identifier = reduced;
        learner.setIdentifier (reduced);
    }
}

juce::String MidiParam::getName() const
{
    return displayName.isEmpty() ? juce::String ("none") : displayName;
}

void MidiParam::linkTo (MidiParam* other, bool takeName)
{
    if (other != nullptr)
    {
        displayFormat = other->displayFormat;

        if (takeName)
            setName (other->getName());

        setValueObject (other->getValueObject());
    }
    else
    {
        setValueObject (new ParameterValueObject());
        setName ("none");
    }

    postChangeMessage();
}

void MidiParam::setPlaybackContext (PlaybackContext::Ptr context)
{
    if (context == nullptr || context == playback)
        return;

    auto old = std::exchange (playback, std::move (context));
    liveContext.store (playback.get());
    // The audio thread may still be reading the old one.
    RealtimeGrace::retire ([old] {});
}

void MidiParam::attachTo (ParameterValueObject* store)
{
    valueObject = store;
    liveStore.store (store);

    if (store != nullptr)
    {
        store->addListener (this);
        store->getChanging().addListener (this);
        store->getEnabled().addListener (this);
        gesture.startFollowing (store->getGestureCount());
    }
}

void MidiParam::detachFromStore()
{
    if (auto* old = valueObject.get())
    {
        old->removeListener (this);
        old->getChanging().removeListener (this);
        old->getEnabled().removeListener (this);
    }

    liveStore.store (nullptr);
}

void MidiParam::setValueObject (ParameterValueObject* store)
{
    ParameterValueObject::Ptr keep (store);
    auto old = valueObject;

    detachFromStore();
    attachTo (store);

    // Audio-thread calls may still be using the old store: it is let go of after them.
    if (old != nullptr)
        RealtimeGrace::retire ([old] {});

    postChangeMessage();
}

//==============================================================================
ParameterAutomator* MidiParam::runningAutomator() const noexcept
{
    auto* a = automatorPtr.load();
    return a != nullptr && a->getTarget() != nullptr && a->isEnabled() ? a : nullptr;
}

bool MidiParam::isAutomated() const noexcept { return runningAutomator() != nullptr; }

ParameterAutomator* MidiParam::getOrCreateAutomator()
{
    const juce::ScopedLock l (automatorLock);

    if (automator == nullptr)
    {
        // Fully built before the audio thread can find it.
        automator = std::make_unique<ParameterAutomator> (this);
        automatorPtr.store (automator.get());
    }

    return automator.get();
}

float MidiParam::getValue() const
{
    float v = 0.0f;

    if (auto* a = runningAutomator())
    {
        v = a->getBaseValue();
    }
    else
    {
        RealtimeGrace::ReadScope scope;

        if (auto* store = liveStore.load())
            v = ParameterValueObject::positionOf (store->getFullRange(), store->getValue());
    }

    return isInverted() ? 1.0f - v : v;
}

void MidiParam::setValue (float newValue)
{
    if (! std::isfinite (newValue) || newValue == getValue())
        return;

    switch (echoes.classify (newValue, getPlaybackContext().getBlocksStarted(), juce::Time::getMillisecondCounter()))
    {
        case HostEchoGuard::Write::ignore: return;
        case HostEchoGuard::Write::reassert: notifyHost(); return;
        case HostEchoGuard::Write::apply: break;
    }

    const auto before = getValue();
    setNormalisedValue (newValue, false, 0.0);

    // The host hears once of the value its write gave (ranges, rounding and the mel scale may
    // move it), so it holds what the parameter holds; writing that back then changes nothing.
    if (echoes.applied (newValue, getValue() != before))
        notifyHost();
}

float MidiParam::getDefaultValue() const
{
    // The store keeps the default as a straight share of the range; a host reads it as a host
    // value, a position on the range's curve in the parameter's orientation, so that the host's
    // reset lands where the plug-in's own does.
    RealtimeGrace::ReadScope scope;
    auto* store = liveStore.load();
    if (store == nullptr)
        return 0.0f;
    const auto v = applyRangeSkew (store->getDefault());
    return isInverted() ? 1.0f - v : v;
}

juce::String MidiParam::getName (int) const
{
    return getName();
}

juce::String MidiParam::getLabel() const
{
    auto* store = liveStore.load();
    return store != nullptr ? store->getUnitsText() : juce::String();
}

bool MidiParam::isBoolean() const
{
    auto* store = liveStore.load();

    if (store == nullptr)
        return false;

    auto shape = store->readShape();
    const auto& full = shape->active().fullRange;
    return full.start == 0.0f && full.end == 1.0f && shape->integerRounding;
}

juce::String MidiParam::getText (float normalisedValue, int maximumStringLength) const
{
    // A host value, so mirrored while the parameter is inverted; written as the slider's label
    // writes the value it gives.
    const auto v = clamp01 (std::isfinite (normalisedValue) ? (isInverted() ? 1.0f - normalisedValue : normalisedValue) : 0.0f);
    auto display = ValueDisplay::of (*this);
    {
        RealtimeGrace::ReadScope scope;
        const auto& full = getFullRange();
        display.value = ParameterValueObject::snap (full, ParameterValueObject::fromProportion (full, v));
    }
    const auto text = formatParameterValue (display);
    return (maximumStringLength > 0 ? text.substring (0, maximumStringLength) : text).trimEnd();
}

float MidiParam::getValueForText (const juce::String& text) const
{
    // Whatever getText writes, or a plain number in the parameter's units; a text that is neither
    // leaves the value where it is.
    const auto units = parseParameterText (text, ValueDisplay::of (*this));
    if (! units.has_value() || ! std::isfinite (*units))
        return getValue();

    RealtimeGrace::ReadScope scope;
    const auto v = ParameterValueObject::positionOf (getFullRange(), *units);
    return isInverted() ? 1.0f - v : v;
}

juce::String MidiParam::getCurrentValueAsText() const
{
    return getText (getValue(), 0);
}

const juce::NormalisableRange<float>& MidiParam::getNormalisableRange() const
{
    return getFullRange();
}

//==============================================================================
void MidiParam::setNormalisedValue (float v, bool notify, double)
{
    if (std::isfinite (v))
        setFromPositionOrUnits (v, std::nullopt, notify);
}

void MidiParam::setRealValue (float units)
{
    if (units == getRealValue() || ! std::isfinite (units))
        return;

    setFromPositionOrUnits (0.0f, units, true);
}

void MidiParam::setFromPositionOrUnits (float v, std::optional<float> units, bool notify)
{
    auto* store = liveStore.load();

    if (store == nullptr)
        return;

    lastChangeTime.store (juce::Time::getMillisecondCounter());
    store->markSet();

    if (isInverted())
        v = 1.0f - v;

    float n;
    {
        auto shape = store->readShape();
        const auto x = units.has_value() ? legalUnits (*shape, *units) : legalUnits (*shape, ParameterValueObject::fromProportion (shape->active().fullRange, clamp01 (v)));
        n = ParameterValueObject::positionOf (shape->active().fullRange, x);

        if (auto* a = runningAutomator())
            a->setBaseValue (n);
        else
            // x itself, not x converted to 0 ... 1 and back: on the mel range that trip lands elsewhere.
            store->setValue (x);
    }

    requestStateValue();

    if (notify)
    {
        if (! isAutomated())
            notifyHost();

        postChangeMessage();
    }
}

float MidiParam::legalUnits (const ParameterValueObject::Shape& shape, float units) noexcept
{
    const auto& full = shape.active().fullRange;
    const auto& current = shape.active().currentRange;

    // Units are taken as they are: on a scale whose two conversions are not exact inverses (the
    // mel range) a trip through a position would land elsewhere.
    auto x = ParameterValueObject::snap (full, units);
    x = ParameterValueObject::snap (current, x);
    x = ParameterValueObject::snap (full, shape.quantise (x));

    if (shape.integerRounding)
        x = std::trunc (x);

    return ParameterValueObject::snap (full, x);
}

void MidiParam::storeLegal (float hostValue) noexcept
{
    if (auto* store = liveStore.load(); store != nullptr && std::isfinite (hostValue))
    {
        store->markSet();
        auto shape = store->readShape();
        store->setValue (legalUnits (*shape, ParameterValueObject::fromProportion (shape->active().fullRange, clamp01 (isInverted() ? 1.0f - hostValue : hostValue))));
    }
}

float MidiParam::getNormalisedValue() const noexcept
{
    RealtimeGrace::ReadScope scope;
    auto* store = liveStore.load();
    return store != nullptr ? ParameterValueObject::positionOf (store->getFullRange(), store->getValue()) : 0.0f;
}

float MidiParam::getBaseValue() const
{
    if (auto* a = runningAutomator())
        return a->getBaseValue();

    return getValue();
}

float MidiParam::valueInCurrentRange (float proportion) const noexcept
{
    auto* store = liveStore.load();

    if (store == nullptr)
        return 0.0f;

    auto shape = store->readShape();
    const auto& current = shape->active().currentRange;
    auto y = current.start + (current.end - current.start) * clamp01 (proportion);
    y = shape->quantise (y);
    return y < current.start ? current.start : juce::jmin (y, juce::jmax (current.start, current.end));
}

void MidiParam::setNormalisedInCurrentRange (float proportion)
{
    auto* store = liveStore.load();

    if (store == nullptr)
        return;

    store->setValue (valueInCurrentRange (proportion));
    postChangeMessage();
}

void MidiParam::applyMidiValue (float v, double time)
{
    const auto mode = midiApplyMode.load();

    if (mode == MidiApplyMode::hold && v == 0.0f && learner.hasEntryAtMax())
        return;

    if (mode == MidiApplyMode::toggle)
    {
        if (v == 0.0f)
            return;

        auto* store = liveStore.load();
        v = store != nullptr && store->getValue() >= 0.5f ? 0.0f : 1.0f;
    }

    // A gesture already open (the control being dragged) stays open: the control ends it.
    const bool opened = beginGesture();
    setNormalisedValue (v, true, time);
    if (opened)
        endGesture();
}

int MidiParam::getMidiValue()
{
    return (int) (getNormalisedValue() * 127.0f);
}

//==============================================================================
void MidiParam::requestStateValue() noexcept
{
    if (onMessageThread())
        writeStateValue();
    else
        pendingWork.fetch_or (pendingStateValue);
}

void MidiParam::writeStateValue()
{
    const juce::ScopedLock l (stateLock);

    if (paramState.isValid())
        paramState.setProperty (valueKey, (double) getValue(), nullptr);
}

juce::ValueTree MidiParam::getParamState() const
{
    const juce::ScopedLock l (stateLock);
    return paramState;
}
