#include "parameters/MidiParam.h"

#include "parameters/MakeIdentifier.h"
#include "parameters/MessageThreadCheck.h"
#include "parameters/ParameterAutomator.h"
#include "parameters/ValueText.h"
#include "platform/ProductIdentity.h"

#include <bit>
#include <cmath>
#include <exception>
#include <limits>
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
    notifier.add (&tickCallbacks);
}

MidiParam::MidiParam (const juce::String& paramName, MidiParam* other)
    : RangedAudioParameter (juce::ParameterID (paramName, versionHint), paramName)
{
    attachTo (other->getValueObject());
    setIdentifier (paramName.isNotEmpty() ? paramName : identifierOrInvalid (other->getIdentifier()));
    persistence = other->persistence;
    linkTo (other, true);
    notifier.add (&tickCallbacks);
}

MidiParam::MidiParam (MidiParam* other)
    : RangedAudioParameter (juce::ParameterID (identifierOrInvalid (other->getIdentifier()), versionHint),
                            other->getName())
{
    attachTo (other->getValueObject());
    linkTo (other, true);
    notifier.add (&tickCallbacks);
}

MidiParam::~MidiParam()
{
    notifier.remove (&tickCallbacks);
    detachFromStore();
    // No audio-thread call may still be on its way into this parameter or its old store.
    RealtimeGrace::waitForReaders();
    valueObject = nullptr;
    masterReference.clear();
}

//==============================================================================
void MidiParam::setIdentifier (const juce::String& paramName)
{
    const auto reduced = makeIdentifier (paramName);

    if (reduced.isEmpty())
        return;

    identifier = reduced;

    if (getName() == "none")
        setName (paramName);
}

void MidiParam::setName (const juce::String& newName)
{
    displayName = newName;
    const auto reduced = makeIdentifier (newName);

    if (reduced.isNotEmpty() && identifier == juce::Identifier ("none"))
        identifier = reduced;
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
        // All three tell on the writing thread, the audio thread included.
        store->addListener (&storeCallbacks);
        store->getChanging().addListener (&storeCallbacks);
        store->getEnabled().addListener (&storeCallbacks);
        gesture.startFollowing (store->getGestureCount());
    }
}

void MidiParam::detachFromStore()
{
    if (auto* old = valueObject.get())
    {
        old->removeListener (&storeCallbacks);
        old->getChanging().removeListener (&storeCallbacks);
        old->getEnabled().removeListener (&storeCallbacks);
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

float MidiParam::getValue() const
{
    if (auto* a = runningAutomator())
    {
        const auto v = a->getBaseValue();
        return isInverted() ? 1.0f - v : v;
    }

    RealtimeGrace::ReadScope scope;
    auto* store = liveStore.load();
    if (store == nullptr)
        return isInverted() ? 1.0f : 0.0f;

    const auto units = store->getValue();
    const auto& full = store->getFullRange();
    if (const auto written = writtenHostValue (full, units))
        return *written;

    const auto v = ParameterValueObject::positionOf (full, units);
    return isInverted() ? 1.0f - v : v;
}

namespace
{
// Whether two values in units are the same but for the rounding of a conversion.
bool sameUnits (const juce::NormalisableRange<float>& full, float a, float b) noexcept
{
    return std::abs (a - b) <= 1.0e-6f * std::abs (full.end - full.start);
}

std::uint64_t packPosition (float hostValue, float units) noexcept
{
    return ((std::uint64_t) std::bit_cast<std::uint32_t> (hostValue) << 32) | std::bit_cast<std::uint32_t> (units);
}
} // namespace

std::optional<float> MidiParam::writtenHostValue (const juce::NormalisableRange<float>& full, float units) const noexcept
{
    const auto packed = writtenPosition.load (std::memory_order_acquire);
    const auto hostValue = std::bit_cast<float> ((std::uint32_t) (packed >> 32));
    const auto writtenUnits = std::bit_cast<float> ((std::uint32_t) packed);

    // Only while the store holds what that write gave, and the ranges still give it there.
    if (! (writtenUnits == units) || ! (hostValue >= 0.0f && hostValue <= 1.0f))
        return std::nullopt;
    const auto position = isInverted() ? 1.0f - hostValue : hostValue;
    if (! sameUnits (full, ParameterValueObject::fromProportion (full, position), units))
        return std::nullopt;
    return hostValue;
}

void MidiParam::setValue (float newValue)
{
    if (! std::isfinite (newValue))
        return;

    echoes.hostSent (newValue);
    if (newValue == getValue())
        return;

    switch (echoes.classify (newValue, getPlaybackContext().getBlocksStarted(), juce::Time::getMillisecondCounter()))
    {
        case HostEchoGuard::Write::ignore: return;
        case HostEchoGuard::Write::reassert: notifyHost(); return;
        case HostEchoGuard::Write::apply: break;
    }

    const auto before = getValue();
    {
        // What the write changes is the host's own: the store's listeners on this thread leave
        // this parameter's report out.
        const auto thisThread = juce::Thread::getCurrentThreadId();
        hostWriter.store (thisThread);
        setNormalisedValue (newValue, false, 0.0);
        auto expected = thisThread;
        hostWriter.compare_exchange_strong (expected, nullptr);
    }
    const auto after = getValue();
    lastHostValue.store (newValue);

    // A host takes every value it is sent for a user's edit (it records automation, marks the
    // project, adds undo steps): only a write the ranges, rounding or quantisation moved is
    // answered, once, with the value it became.
    if (echoes.took (newValue, before, after))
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

bool MidiParam::isBoolean() const
{
    auto* store = liveStore.load();

    if (store == nullptr)
        return false;

    auto shape = store->readShape();
    const auto& full = shape->active().fullRange;
    return shape->isSwitch() || (full.start == 0.0f && full.end == 1.0f && shape->integerRounding);
}

int MidiParam::getNumSteps() const
{
    const int continuous = juce::AudioProcessor::getDefaultNumParameterSteps();
    auto* store = liveStore.load();

    if (store == nullptr)
        return continuous;

    auto shape = store->readShape();
    const auto& full = shape->active().fullRange;

    if (shape->isSwitch())
        return 2;

    const bool quantised = shape->beatQuantisation != 0 || shape->pitchScaleMask != 1;

    if (! quantised && ! shape->integerRounding)
        return continuous;

    // Whole numbers between whole ends: each of them, at even steps of the host value.
    if (! quantised && full.start == std::round (full.start) && full.end == std::round (full.end) && full.end - full.start < 1.0e6f)
        return (int) (full.end - full.start) + 1;

    // Note values or scale degrees: the values the whole range plays, found along it.
    constexpr int probes = 8192;
    float last = std::numeric_limits<float>::quiet_NaN();
    int steps = 0;
    for (int i = 0; i <= probes; ++i)
    {
        const auto x = legalUnits (*shape, ParameterValueObject::fromProportion (full, (float) i / (float) probes));
        if (! (x == last))
            ++steps;
        last = x;
    }
    return juce::jmax (1, steps);
}

bool MidiParam::isDiscrete() const
{
    return getNumSteps() != juce::AudioProcessor::getDefaultNumParameterSteps();
}

float MidiParam::unitsForHostValue (float hostValue) const noexcept
{
    auto* store = liveStore.load();

    if (store == nullptr)
        return 0.0f;

    auto shape = store->readShape();
    const auto position = clamp01 (isInverted() ? 1.0f - hostValue : hostValue);
    return legalUnits (*shape, ParameterValueObject::fromProportion (shape->active().fullRange, position));
}

juce::String MidiParam::getText (float normalisedValue, int maximumStringLength) const
{
    // The text of what the host value plays (ranges, quantisation and rounding applied), as the
    // controls write the value they play: a host shows the very text the plug-in does.
    auto display = ValueDisplay::of (*this);
    display.value = unitsForHostValue (std::isfinite (normalisedValue) ? normalisedValue : 0.0f);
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

    const auto hostValue = clamp01 (v);
    if (isInverted())
        v = 1.0f - v;

    float n;
    {
        auto shape = store->readShape();
        const auto& full = shape->active().fullRange;
        const auto raw = units.has_value() ? *units : ParameterValueObject::fromProportion (full, clamp01 (v));
        const auto x = legalUnits (*shape, raw);
        // A position whose units stand as written stays the position: converted back from them,
        // it could come out a rounding step away, and the host would read another value than it wrote.
        const bool standsAsWritten = ! units.has_value() && sameUnits (full, raw, x);
        n = standsAsWritten ? clamp01 (v) : ParameterValueObject::positionOf (full, x);

        if (auto* a = runningAutomator())
        {
            a->setBaseValue (n);
        }
        else
        {
            writtenPosition.store (standsAsWritten ? packPosition (hostValue, x) : ~std::uint64_t {}, std::memory_order_release);
            // x itself, not x converted to 0 ... 1 and back: on the mel range that trip lands elsewhere.
            store->setValue (x);
        }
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

    if (shape.isSwitch())
        return x == full.start ? full.start : full.end;

    x = ParameterValueObject::snap (current, x);
    x = ParameterValueObject::snap (full, shape.quantise (x));

    // To the nearest: a host's whole value converted to 0 ... 1 and back may come out a hair below it.
    if (shape.integerRounding)
        x = std::round (x);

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

void MidiParam::applyMidiValue (float v, double time, bool anotherEntryHeld)
{
    const auto mode = midiApplyMode.load();

    if (mode == MidiApplyMode::hold && v == 0.0f && anotherEntryHeld)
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
