// A MidiParam's side of talking to the host: value reports, change gestures and the message-thread
// work that carries them.

#include "parameters/MidiParam.h"

#include "parameters/MessageThreadCheck.h"

#include <exception>

void MidiParam::notifyHost() noexcept
{
    if (hostReportsHeld.load())
        return;

    lastHostValue.store (getValue());
    pendingWork.fetch_or (pendingHostValue);
}

void MidiParam::releaseHostReports() noexcept
{
    const auto value = getValue();
    echoes.hostReads (value);
    lastHostValue.store (value);
    pendingWork.fetch_and (~(juce::uint32) pendingHostValue);
    hostReportsHeld.store (false);
}

void MidiParam::dropUnsentHostReport() noexcept
{
    lastHostValue.store (getValue());
    pendingWork.fetch_and (~(juce::uint32) pendingHostValue);
}

void MidiParam::parameterValueChanged (ParameterValueObject* store)
{
    if (store != liveStore.load())
        return;

    // Only a change of what the host sees is worth telling it, and never the host's own write.
    if (isRegistered() && ! hostReportsHeld.load() && hostWriter.load() != juce::Thread::getCurrentThreadId())
    {
        const auto hostValue = getValue();

        // Looked at before the exchange (a full barrier): a modulated store moves every block
        // while what the host sees stays. Whoever changes what the host sees comes here after.
        if (lastHostValue.load (std::memory_order_relaxed) != hostValue && lastHostValue.exchange (hostValue) != hostValue)
        {
            echoes.changedSinceReport();
            pendingWork.fetch_or (pendingHostValue);
        }
    }

    postChangeMessage();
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
    const auto reported = echoes.reporting ([this] { return getValue(); });
    if (! reported.has_value())
        return;
    const auto value = *reported;

    // A VST3 wrapper starts listening before it has built its own parameter list, on the host's
    // thread, and a report reaching it meanwhile throws from inside it. The report is tried again
    // on the next round rather than ending the message thread this runs on.
    try
    {
        sendValueChangedMessageToListeners (value);
    }
    catch (const std::exception&)
    {
        echoes.reportFailed();
        pendingWork.fetch_or (pendingHostValue);
    }
}

bool MidiParam::isCheckingEchoesOfLoad() const noexcept
{
    return echoes.isCheckingLoad (getPlaybackContext().getBlocksStarted(), juce::Time::getMillisecondCounter());
}

void MidiParam::followStoreGesture()
{
    auto* store = liveStore.load();

    if (store == nullptr || ! isRegistered() || directGestureFlag.load())
        return;

    gestureEndDue = gesture.followStore (store->isChanging(), store->getGestureCount());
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

void MidiParam::tickGestureEnd()
{
    auto* store = liveStore.load();
    // Counted from the last value set through any parameter of the store, so linked parameters
    // end their gestures together.
    const auto lastSet = store != nullptr ? store->getLastSetTime() : lastChangeTime.load();
    const bool changing = store != nullptr && store->isChanging();

    gestureEndDue = gesture.endTimerTick (changing, juce::Time::getMillisecondCounter() - lastSet);
}

bool MidiParam::onMessageThread() const noexcept
{
    return isMessageThreadNow();
}

void MidiParam::postChangeMessage() noexcept
{
    if (onMessageThread())
        sendChangeMessage();
    // A change still pending is told once anyway: a modulation re-aimed every block would
    // otherwise pay a locked write every block.
    else if ((pendingWork.load (std::memory_order_relaxed) & pendingChange) == 0)
        pendingWork.fetch_or (pendingChange);
}

void MidiParam::handlePendingWork()
{
    const auto work = pendingWork.exchange (0);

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
    if (gestureEndDue)
        tickGestureEnd();

    if ((work & pendingChange) != 0)
        sendChangeMessage();
}
