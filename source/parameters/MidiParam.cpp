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

    if (mode == midiApplyHold && v == 0.0f && learner.hasEntryAtMax())
        return;

    if (mode == midiApplyToggle)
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

const juce::NormalisableRange<float>& MidiParam::getFullRange() const noexcept
{
    auto* store = liveStore.load();
    return store != nullptr ? store->getFullRange() : noRange;
}

const juce::NormalisableRange<float>& MidiParam::getCurrentRange() const noexcept
{
    auto* store = liveStore.load();
    return store != nullptr ? store->getCurrentRange() : noRange;
}

float MidiParam::getActiveRangeStart() const noexcept { RealtimeGrace::ReadScope s; return getCurrentRange().start; }
float MidiParam::getActiveRangeEnd() const noexcept { RealtimeGrace::ReadScope s; return getCurrentRange().end; }

void MidiParam::setRange (float min, float max)
{
    auto* store = liveStore.load();

    if (store == nullptr)
        return;

    const auto full = getFullRange();
    const auto current = getCurrentRange();

    if (current.start == min && current.end == max)
        return;

    if ((full.start == 0.0f && full.end == 1.0f) || min < full.start || max > full.end)
        store->setRangeLimits (min, max);

    store->setCurrentRange (min, max);

    const auto v = store->getValue();
    store->setValue (v < min ? min : (v > max ? max : v));
    postChangeMessage();
}

void MidiParam::setRangeLimits (float min, float max)
{
    if (auto* store = liveStore.load())
        store->setRangeLimits (min, max);
}

void MidiParam::setRangeSet (int set, juce::NormalisableRange<float> range)
{
    if (auto* store = liveStore.load())
        store->setRangeSet (set, range);
}

void MidiParam::setSkew (float skew)
{
    if (auto* store = liveStore.load())
        store->setSkew (skew);
}

void MidiParam::setSkewForCentre (float centre)
{
    if (auto* store = liveStore.load())
        store->modifyShape ([centre] (ParameterValueObject::Shape& s)
        {
            auto& full = s.active().fullRange;
            full.skew = (float) (std::log (0.5) / std::log ((centre - full.start) / (full.end - full.start)));
            full.symmetricSkew = false;
        });
}

float MidiParam::applyRangeSkew (float x) const noexcept
{
    RealtimeGrace::ReadScope scope;
    const auto skew = getFullRange().skew;
    x = clamp01 (x);
    return skew == 1.0f || x == 0.0f ? x : std::pow (x, skew);
}

float MidiParam::removeRangeSkew (float x) const noexcept
{
    RealtimeGrace::ReadScope scope;
    const auto skew = getFullRange().skew;
    return skew == 1.0f ? x : clamp01 (std::pow (x, 1.0f / skew));
}

void MidiParam::setDefault (float proportion)
{
    if (auto* store = liveStore.load())
        store->setDefault (proportion);
}

void MidiParam::setUnits (const juce::String& units)
{
    auto* store = liveStore.load();

    if (store == nullptr || units == store->getUnitsText())
        return;

    if (units == "meas" && ! store->hasBeatSet())
        return;

    store->setUnitsText (units);
}

juce::String MidiParam::getUnits() const { return getLabel(); }

void MidiParam::setBeatQuantisation (int mode)
{
    if (auto* store = liveStore.load())
        store->setBeatQuantisation (mode);
}

void MidiParam::setPitchScale (int mask)
{
    if (auto* store = liveStore.load())
        store->setPitchScale (mask);
}

void MidiParam::setBaseKey (int key)
{
    if (auto* store = liveStore.load())
        store->setBaseKey (key);
}

void MidiParam::setEnabled (bool enabled)
{
    if (auto* store = liveStore.load())
        store->setEnabled (enabled);

    postChangeMessage();
}

bool MidiParam::isEnabled() const noexcept
{
    auto* store = liveStore.load();
    return store != nullptr && (store->isEnabled() || store->isChanging());
}

bool MidiParam::isChanging() const noexcept
{
    auto* store = liveStore.load();
    return store != nullptr && store->isChanging();
}

//==============================================================================
bool MidiParam::beginGesture() noexcept
{
    auto* store = liveStore.load();

    if (store == nullptr || store->exchangeChanging (true))
        return false;

    if (directGestureFlag.load() && isRegistered())
        requestHostGesture (true);
    return true;
}

void MidiParam::endGesture() noexcept
{
    auto* store = liveStore.load();

    if (store == nullptr || ! store->exchangeChanging (false))
        return;

    if (directGestureFlag.load() && isRegistered())
        requestHostGesture (false);
}

void MidiParam::requestHostGesture (bool begin) noexcept
{
    if (onMessageThread())
    {
        gesture.deliver (begin);
        return;
    }

    gesture.request (begin);
    pendingWork.fetch_or (pendingGesture);
}

void MidiParam::tellHost (bool gestureBegins)
{
    if (gestureBegins)
    {
        beginChangeGesture();
        return;
    }

    // A value still waiting to be reported belongs inside the gesture.
    if ((pendingWork.fetch_and (~(juce::uint32) pendingHostValue) & pendingHostValue) != 0)
        reportToHost();

    endChangeGesture();
}

void MidiParam::reportToHost()
{
    // Cleared before the value is read, so a change landing meanwhile counts as newer.
    changedSinceReport = false;
    const auto value = getValue();
    lastReported = value;

    // A VST3 wrapper starts listening before it has built its own parameter list, on the host's
    // thread, and a report reaching it meanwhile throws from inside it. The report is tried again
    // on the next round rather than ending the message thread this runs on.
    try
    {
        sendValueChangedMessageToListeners (value);
    }
    catch (const std::exception&)
    {
        changedSinceReport = true;
        pendingWork.fetch_or (pendingHostValue);
    }
}

bool MidiParam::isCheckingEchoesOfLoad() const noexcept
{
    if (writesAfterLoadToCheck.load() <= 0)
        return false;
    const auto blocks = getPlaybackContext().getBlocksStarted() - echoCheckArmedBlock.load();
    return blocks < echoCheckBlocks || juce::Time::getMillisecondCounter() - echoCheckArmedMs.load() <= echoCheckMs;
}

bool MidiParam::isEchoFromBeforeLoad (float newValue) noexcept
{
    // A VST3 host can send a value from before a load back after the load's own report: its
    // wrapper re-reads every value while the load still runs on its thread, and that snapshot
    // goes out with the next block. Only the first writes after a load can be such a copy; the
    // first one that is not ends the check, so the host may set an old value again after it.
    if (! isCheckingEchoesOfLoad())
        return false;

    if (newValue != heldBeforeLoad.load() && newValue != reportedBeforeLoad.load())
    {
        writesAfterLoadToCheck = 0;
        return false;
    }

    return writesAfterLoadToCheck.fetch_sub (1) > 0;
}

void MidiParam::followStoreGesture()
{
    auto* store = liveStore.load();

    if (store == nullptr || ! isRegistered() || directGestureFlag.load())
        return;

    if (gesture.followStore (store->isChanging(), store->getGestureCount()))
    {
        if (! isTimerRunning())
            startTimer (10);
    }
    else
    {
        stopTimer();
    }
}

void MidiParam::valueChanged (juce::Value& value)
{
    auto* store = liveStore.load();

    if (store == nullptr)
        return;

    if (value.refersToSameSourceAs (store->getChanging()))
        followStoreGesture();
    else if (value.refersToSameSourceAs (store->getEnabled()))
        postChangeMessage();
}

void MidiParam::timerCallback()
{
    auto* store = liveStore.load();
    // Counted from the last value set through any parameter of the store, so linked parameters
    // end their gestures together.
    const auto lastSet = store != nullptr ? store->getLastSetTime() : lastChangeTime.load();
    const bool changing = store != nullptr && store->isChanging();

    if (! gesture.endTimerTick (changing, juce::Time::getMillisecondCounter() - lastSet))
        stopTimer();
}

void MidiParam::handleWork (juce::uint32 work)
{
    if (auto* store = liveStore.load())
        store->deliverFlagChanges();

    if ((work & pendingGesture) != 0)
        gesture.deliverRequestedBegin();

    if ((work & pendingHostValue) != 0)
        reportToHost();

    if ((work & pendingStateValue) != 0)
        writeStateValue();

    if ((work & pendingGesture) != 0)
        gesture.deliverRequestedEnd();

    followStoreGesture();
    MidiLearner::handleWork (work);
}

=======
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
