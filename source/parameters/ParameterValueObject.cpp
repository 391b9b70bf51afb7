/*
 * Keeps a parameter's stored value in an atomic, and its ranges, units and quantisation in a Shape
 * that is replaced rather than edited. Writers copy the shape or the listener list under
 * writerLock, publish the copy and retire the old one through RealtimeGrace, so a reader inside a
 * read scope can finish with what it loaded. A new value is brought to its stored form and
 * announced only when it differs. Changes of the two flags are sent at once on the message thread,
 * or wait for deliverFlagChanges. The static functions at the end convert between units and
 * positions from 0 to 1.
 */
#include "parameters/ParameterValueObject.h"

#include "parameters/MessageThreadCheck.h"
#include "parameters/Quantisation.h"

#include <cmath>

//==============================================================================
float ParameterValueObject::Shape::quantise (float x) const noexcept
{
    // Beat quantisation comes before the pitch scale. Mode 0 and mask 1 mean off, and with both
    // off x comes back unchanged.
    if (beatQuantisation != 0)
        return (float) quantiseValue ((double) x, beatQuantisation);

    if (pitchScaleMask != 1)
        return (float) snapToScale (sets[pitchSet].baseKey, pitchScaleMask, (double) x);

    return x;
}

float ParameterValueObject::Shape::clampToCurrent (float x) const noexcept
{
    const auto& r = active().currentRange;

    if (x < r.start)
        return r.start;

    // A reversed range has its top at start, so every number ends there: in a range from 3 to 1,
    // both 2 and 5 give 3.
    const auto top = juce::jmax (r.start, r.end);
    return x > top ? top : x;
}

//==============================================================================
bool ParameterValueObject::FlagSource::exchange (bool v) noexcept
{
    // The swap hands back the earlier state, so when two threads set the same new state only one
    // of them sees a change and announces it.
    const bool old = flag.exchange (v);

    if (old != v)
    {
        // Off the message thread only a mark is left. Several flips before the next deliver merge
        // into one message, so listeners must read the flag's present state rather than count
        // messages.
        if (isMessageThreadNow())
            sendChangeMessage (false);
        else
            pending.store (true);
    }

    return old;
}

void ParameterValueObject::FlagSource::deliver()
{
    // The mark is cleared before the message goes out, so a change marked during the send waits
    // for the next call instead of being lost.
    if (pending.exchange (false))
        sendChangeMessage (false);
}

//==============================================================================
ParameterValueObject::ParameterValueObject()
    : shape (new Shape()),
      listeners (new ListenerArray()),
      changingSource (new FlagSource (false)),
      enabledSource (new FlagSource (true)),
      changingValue (changingSource),
      enabledValue (enabledSource)
{
}

ParameterValueObject::~ParameterValueObject()
{
    // The last holder has let go after every reader: nothing can see these any more.
    delete shape.load();
    delete listeners.load();
}

void ParameterValueObject::setValue (float x) noexcept
{
    x = storedForm (x);

    // Compared after storedForm, so an input that maps to the value already held tells nobody.
    if (x == value.load (std::memory_order_relaxed))
        return;

    // A release store, not an exchange: the audio thread writes modulated values every block,
    // and a full barrier each time costs more than the rest of the write. Two threads writing the
    // same value at once may both tell the listeners, which only costs a repeated refresh.
    value.store (x, std::memory_order_release);
    notifyListeners();
}

void ParameterValueObject::notifyListeners() noexcept
{
    RealtimeGrace::ReadScope scope;

    // Those listening when the pass starts are told, newest first; one removed meanwhile (by
    // itself or another) is skipped. The scope keeps the starting list readable throughout.
    const auto* start = listeners.load();

    for (auto i = start->items.size(); i-- > 0;)
    {
        auto* l = start->items[i];
        // Loaded again for each listener, because a callback may itself add or remove listeners.
        // One added during the pass is not in the starting list and first hears of the next
        // change.
        const auto* current = listeners.load();

        if (current == start || std::find (current->items.begin(), current->items.end(), l) != current->items.end())
            l->parameterValueChanged (this);
    }
}

void ParameterValueObject::addListener (Listener* l)
{
    if (l == nullptr)
        return;

    std::lock_guard<std::mutex> lock (writerLock);
    const auto* old = listeners.load();

    if (std::find (old->items.begin(), old->items.end(), l) != old->items.end())
        return;

    // The published array is never edited, as a notification may be walking it. The copy takes its
    // place before the old one is retired.
    auto* next = new ListenerArray (*old);
    next->items.push_back (l);
    listeners.store (next);
    RealtimeGrace::retire ([old] { delete old; });
}

void ParameterValueObject::removeListener (Listener* l)
{
    std::lock_guard<std::mutex> lock (writerLock);
    const auto* old = listeners.load();
    auto it = std::find (old->items.begin(), old->items.end(), l);

    if (it == old->items.end())
        return;

    auto* next = new ListenerArray (*old);
    // The iterator belongs to the old array, so its index is carried over to the copy.
    next->items.erase (next->items.begin() + (it - old->items.begin()));
    listeners.store (next);
    RealtimeGrace::retire ([old] { delete old; });
}

//==============================================================================
bool ParameterValueObject::isChanging() const noexcept { return changingSource->get(); }
bool ParameterValueObject::isEnabled() const noexcept { return enabledSource->get(); }

bool ParameterValueObject::exchangeChanging (bool changing) noexcept
{
    const bool old = changingSource->exchange (changing);

    // Only the step from not changing to changing counts as a new gesture; a repeated true adds
    // nothing.
    if (changing && ! old)
        gestureCount.fetch_add (1);

    return old;
}

void ParameterValueObject::setEnabled (bool enabled) noexcept { enabledSource->exchange (enabled); }

void ParameterValueObject::deliverFlagChanges()
{
    changingSource->deliver();
    enabledSource->deliver();
}

//==============================================================================
juce::String ParameterValueObject::getUnitsText() const
{
    auto s = readShape();
    return s->unitsText;
}

void ParameterValueObject::setUnitsText (const juce::String& units)
{
    modifyShape ([&] (Shape& s)
    {
        if (s.unitsText != units)
        {
            s.unitsText = units;
            // The text is also kept with the unquantised set, whichever set is active, so that it
            // comes back when quantisation is switched off.
            s.sets[unquantisedSet].units = units;
        }
    });
}

const juce::NormalisableRange<float>& ParameterValueObject::getFullRange() const noexcept
{
    // The reference points into the current shape, which any edit replaces. A caller that can
    // overlap an edit needs a ReadScope around its use, as ParameterModulations::modulate has.
    return shape.load()->active().fullRange;
}

const juce::NormalisableRange<float>& ParameterValueObject::getCurrentRange() const noexcept
{
    return shape.load()->active().currentRange;
}

void ParameterValueObject::setRangeLimits (float min, float max)
{
    modifyShape ([&] (Shape& s)
    {
        // Only the ends of the active set move; skew and interval stay, and the stored value is
        // not clamped here.
        auto& set = s.active();
        set.fullRange.start = set.currentRange.start = min;
        set.fullRange.end = set.currentRange.end = max;
    });
}

void ParameterValueObject::setCurrentRange (float min, float max)
{
    modifyShape ([&] (Shape& s)
    {
        s.active().currentRange.start = min;
        s.active().currentRange.end = max;
    });
}

void ParameterValueObject::resetCurrentRange()
{
    modifyShape ([] (Shape& s) { s.active().currentRange = s.active().fullRange; });
}

void ParameterValueObject::setSkew (double skew)
{
    // The current range keeps its own skew until resetCurrentRange copies the full range over it.
    modifyShape ([&] (Shape& s) { s.active().fullRange.skew = (float) skew; });
}

void ParameterValueObject::setSkewForCentre (float centre)
{
    modifyShape ([centre] (Shape& s)
    {
        auto& full = s.active().fullRange;
        // Solves proportion ^ skew = 0.5 for the centre. For 0 to 100 with a centre of 25, log 0.5
        // / log 0.25 gives 0.5, and 0.25 ^ 0.5 is 0.5. The centre must lie strictly between the
        // ends, since the logarithm of 0 or 1 gives no usable skew.
        full.skew = (float) (std::log (0.5) / std::log ((centre - full.start) / (full.end - full.start)));
        full.symmetricSkew = false;
    });
}

void ParameterValueObject::setRangeSet (int set, juce::NormalisableRange<float> range)
{
    // set indexes the array directly, so anything outside it is ignored.
    if (set < unquantisedSet || set > pitchSet)
        return;

    modifyShape ([&] (Shape& s)
    {
        auto& r = s.sets[set];
        r.fullRange = range;
        r.currentRange = range;

        if (set == pitchSet)
        {
            r.available = true;
            // Only the set's own units are written here; unitsText takes them on when
            // setPitchScale makes the set active.
            r.units = "semis";
            r.baseKey = 0;
            r.baseKeyOffered = true;
        }
        else if (set == beatSet)
        {
            r.available = true;
            r.units = "meas";
        }
    });
}

bool ParameterValueObject::hasBeatSet() const noexcept { return readShape()->sets[beatSet].available; }
bool ParameterValueObject::hasPitchSet() const noexcept { return readShape()->sets[pitchSet].available; }
bool ParameterValueObject::isBeatSetActive() const noexcept { return readShape()->activeSet == beatSet; }
bool ParameterValueObject::isPitchSetActive() const noexcept { return readShape()->activeSet == pitchSet; }
int ParameterValueObject::getActiveSet() const noexcept { return readShape()->activeSet; }

int ParameterValueObject::defaultSetIndex (const Shape& s) const noexcept
{
    // Chosen by the quantisation settings, not by activeSet, and in the same order as
    // Shape::quantise. getDefault and setDefault both go through here, so they address the same
    // set.
    if (s.beatQuantisation != 0)
        return beatSet;

    return s.pitchScaleMask != 1 ? pitchSet : unquantisedSet;
}

float ParameterValueObject::getDefault() const noexcept
{
    auto s = readShape();
    return s->sets[defaultSetIndex (*s)].defaultValue;
}

void ParameterValueObject::setDefault (float proportion)
{
    modifyShape ([&] (Shape& s) { s.sets[defaultSetIndex (s)].defaultValue = proportion; });
}

//==============================================================================
void ParameterValueObject::setBeatQuantisation (int mode)
{
    // These two modes only turn integer rounding on: the active set, the beat quantisation and the
    // value stay as they were.
    if (mode == 6 || mode == 9)
    {
        setIntegerRounding (true);
        return;
    }

    modifyShape ([&] (Shape& s)
    {
        s.beatQuantisation = mode;

        if (mode == 0)
        {
            s.activeSet = unquantisedSet;
            s.unitsText = s.sets[unquantisedSet].units;
        }
        else
        {
            s.activeSet = beatSet;
            s.sets[beatSet].available = true;
            // Beat and pitch quantisation exclude each other, so switching one on puts the other
            // back to its off value.
            s.pitchScaleMask = 1;
            s.sets[beatSet].units = "meas";
            s.unitsText = "meas";
        }
    });

    // The set now active may have a narrower range. This must follow modifyShape, because the
    // clamp reads the published shape.
    clampValueToCurrentRange();
}

void ParameterValueObject::setPitchScale (int mask)
{
    modifyShape ([&] (Shape& s)
    {
        s.pitchScaleMask = mask;

        if (mask == 1)
        {
            s.activeSet = unquantisedSet;
            s.unitsText = s.sets[unquantisedSet].units;
        }
        else
        {
            s.sets[pitchSet].available = true;
            s.activeSet = pitchSet;
            s.sets[pitchSet].units = "semis";
            s.unitsText = "semis";
            // Left on, beat quantisation would win over the scale in Shape::quantise.
            s.beatQuantisation = 0;
        }
    });

    clampValueToCurrentRange();
}

void ParameterValueObject::clampValueToCurrentRange()
{
    float clamped;
    {
        auto s = readShape();
        clamped = s->clampToCurrent (getValue());
    }
    // Called after the inner block has let go of the shape, since setValue runs the listeners.
    setValue (clamped);
}

int ParameterValueObject::getBeatQuantisation() const noexcept { return readShape()->beatQuantisation; }
int ParameterValueObject::getPitchScaleMask() const noexcept { return readShape()->pitchScaleMask; }
int ParameterValueObject::getBaseKey() const noexcept { return readShape()->sets[pitchSet].baseKey; }
bool ParameterValueObject::isBaseKeyOffered() const noexcept { return readShape()->sets[pitchSet].baseKeyOffered; }
bool ParameterValueObject::isIntegerRounding() const noexcept { return readShape()->integerRounding; }

void ParameterValueObject::setBaseKey (int key)
{
    modifyShape ([&] (Shape& s) { s.sets[pitchSet].baseKey = key; });
}

void ParameterValueObject::setIntegerRounding (bool rounding)
{
    modifyShape ([&] (Shape& s) { s.integerRounding = rounding; });
}

void ParameterValueObject::setStateNames (const juce::String& offName, const juce::String& onName)
{
    modifyShape ([&] (Shape& s) { s.stateNames = { offName, onName }; });
}

float ParameterValueObject::quantise (float x) const noexcept
{
    return readShape()->quantise (x);
}

void ParameterValueObject::modifyShape (const std::function<void (Shape&)>& edit)
{
    std::lock_guard<std::mutex> lock (writerLock);
    const auto* old = shape.load();
    auto* next = new Shape (*old);
    // Runs with writerLock held, which is not recursive: an edit must not call another setter that
    // changes the shape, nor addListener or removeListener.
    edit (*next);
    shape.store (next);
    // Raised after the new shape is in place. A reader that takes the version first and the shape
    // second, as modulate does, may pair an old version with a newer shape, which only makes it
    // work the value out again next time.
    shapeVersion.fetch_add (1, std::memory_order_acq_rel);
    RealtimeGrace::retire ([old] { delete old; });
}

//==============================================================================
float ParameterValueObject::snap (const juce::NormalisableRange<float>& range, float x) noexcept
{
    // Written as a negation so that a NaN end is caught along with an empty or reversed range.
    if (! (range.end > range.start))
        return range.start;

    // Infinity of either sign goes to start as well, not to the nearer end.
    if (! std::isfinite (x))
        x = range.start;

    // A range may carry its own snapping function, whose result is held to the ends here.
    return juce::jlimit (range.start, range.end, range.snapToLegalValue (x));
}

float ParameterValueObject::toProportion (const juce::NormalisableRange<float>& range, float units) noexcept
{
    if (! (range.end > range.start))
        return 0.0f;

    // Snapping first gives the position of the legal value: in 0 to 10 with an interval of 1 and
    // no skew, 3.4 becomes 3 and then 0.3.
    return juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (snap (range, units)));
}

float ParameterValueObject::fromProportion (const juce::NormalisableRange<float>& range, float proportion) noexcept
{
    if (! std::isfinite (proportion))
        proportion = 0.0f;

    // The result is not snapped: 0.34 of a plain 0 to 10 gives 3.4 whatever the interval. Callers
    // that need a legal value pass it through snap.
    return range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, proportion));
}

float ParameterValueObject::positionOf (const juce::NormalisableRange<float>& range, float units) noexcept
{
    // Looks for the position that fromProportion turns back into the snapped units, which differs
    // from toProportion when a range's two conversions are not exact inverses.
    const auto guess = toProportion (range, units);
    const auto target = snap (range, units);
    const auto tolerance = 1.0e-6f * (range.end - range.start);
    // Negative while p is too low and positive when too high; its sign decides which end moves.
    const auto miss = [&] (float p) { return fromProportion (range, p) - target; };

    // Most ranges convert both ways alike: the direct conversion is the answer.
    if (! (range.end > range.start) || std::abs (miss (guess)) <= tolerance)
        return guess;

    // The conversion back rises with the position: the Illinois form of false position between
    // the ends, which holds the answer between them at every step.
    float lo = 0.0f, hi = 1.0f, missLo = miss (lo), missHi = miss (hi);
    int lastMoved = 0;
    for (int i = 0; i < 60 && hi > lo; ++i)
    {
        // Where a straight line between the two misses crosses zero: with -1 at 0 and 3 at 1 that
        // is 0.25. Equal misses would divide by zero, so the midpoint is taken.
        auto p = missHi != missLo ? lo - missLo * (hi - lo) / (missHi - missLo) : (lo + hi) * 0.5f;
        // Rounding can put the crossing on an end, which would make no progress, so the midpoint
        // is tried.
        if (! (p > lo && p < hi))
            p = lo + (hi - lo) * 0.5f;
        // When even the midpoint meets an end, there is no float left between them to try.
        if (! (p > lo && p < hi))
            break;

        const auto m = miss (p);
        if (m == 0.0f)
            return p;
        if (m < 0.0f)
        {
            lo = p;
            missLo = m;
            // The low end has moved twice running, so the high end's miss is halved to draw the
            // next try towards it. Without this a curved range could leave one end fixed and close
            // in very slowly.
            if (lastMoved < 0)
                missHi *= 0.5f;
            lastMoved = -1;
        }
        else
        {
            hi = p;
            missHi = m;
            if (lastMoved > 0)
                missLo *= 0.5f;
            lastMoved = 1;
        }
    }
    // The misses are worked out afresh because missLo and missHi may have been halved. On a tie
    // the lower position wins.
    return std::abs (miss (lo)) <= std::abs (miss (hi)) ? lo : hi;
}
