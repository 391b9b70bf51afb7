#pragma once

#include <JuceHeader.h>

#include "parameters/RealtimeGrace.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

// One of a value store's three sets of ranges.
struct RangeSet
{
    bool available = false;                             // installed (beat and pitch sets)
    juce::NormalisableRange<float> fullRange { 0.0f, 1.0f };
    juce::NormalisableRange<float> currentRange { 0.0f, 1.0f }; // user-narrowed part of fullRange
    int baseKey = 0;                                    // pitch set: root of the scale
    bool baseKeyOffered = false;                        // pitch set: menus offer base keys
    juce::String units;
    float defaultValue = 0.0f;                          // linear proportion 0..1 of fullRange
};

// The value of one parameter in its units, shared by linked parameters, their controls and
// automators, together with the ranges and quantisation that decide which values are legal.
//
// Threads: the value is written from any thread (the audio thread included) and tells the
// listeners synchronously on the writing thread, most recently added first, without locks or
// allocation. Ranges, units and quantisation are changed on the message or loading thread; they
// live in an immutable Shape that is replaced as a whole, so a reader never sees half of a change.
// Audio-thread code that reads ranges holds a ShapeReader (or a RealtimeGrace::ReadScope) while it
// uses them. Listeners are added and removed on non-audio threads.
class ParameterValueObject : public juce::ReferenceCountedObject,
                             public juce::AsyncUpdater
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ParameterValueObject>;

    enum SetIndex
    {
        unquantisedSet = 0,
        beatSet = 1,
        pitchSet = 2
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void parameterValueChanged (ParameterValueObject* store) = 0;
    };

    // Everything that decides which values are legal, published together.
    struct Shape
    {
        RangeSet sets[3];                   // indexed by SetIndex
        int activeSet = unquantisedSet;
        int beatQuantisation = 0;           // 0 = none
        int pitchScaleMask = 1;             // 1 = off
        bool integerRounding = false;
        juce::String unitsText;
        // A two-state switch: off at the full range's start, on anywhere else; the names of the
        // two states (off first). Empty for any other parameter.
        juce::StringArray stateNames;

        bool isSwitch() const noexcept { return stateNames.size() == 2; }

        const RangeSet& active() const noexcept { return sets[activeSet]; }
        RangeSet& active() noexcept { return sets[activeSet]; }

        // Beat mode first, else the pitch scale, else x unchanged.
        float quantise (float x) const noexcept;

        // Clamps x into the active current range: below start gives start, above the larger of
        // start and end gives that.
        float clampToCurrent (float x) const noexcept;
    };

    // Keeps the shape it was made with readable while it lives. Allocation and lock free.
    class ShapeReader
    {
    public:
        explicit ShapeReader (const std::atomic<const Shape*>& source) noexcept : shape (source.load()) {}
        const Shape* operator->() const noexcept { return shape; }
        const Shape& operator*() const noexcept { return *shape; }

    private:
        RealtimeGrace::ReadScope scope;
        const Shape* shape;
    };

    ParameterValueObject();
    ~ParameterValueObject() override;

    // Value -------------------------------------------------------------------------------
    float getValue() const noexcept { return value.load(); }

    // Stores x in its stored form and tells the listeners, unless the stored value stays the same.
    void setValue (float x) noexcept;
    // What setValue stores for x: magnitudes up to 1e-8 and non-numbers become 0.
    static float storedForm (float x) noexcept { return x < -1.0e-8f || x > 1.0e-8f ? x : 0.0f; }

    // Tells every listener, the most recently added first. A listener may remove itself or
    // others meanwhile; one removed before its turn is not told.
    void notifyListeners() noexcept;

    void addListener (Listener* l);
    void removeListener (Listener* l);

    // Gesture and enabled flags. The Values are for message-thread listeners and controls; the
    // flags themselves may be read and set from any thread.
    juce::Value& getChanging() noexcept { return changingValue; }
    juce::Value& getEnabled() noexcept { return enabledValue; }
    bool isChanging() const noexcept;
    bool isEnabled() const noexcept;
    // Sets the gesture flag and returns what it was; a rise counts as a new gesture.
    bool exchangeChanging (bool changing) noexcept;
    void setEnabled (bool enabled) noexcept;
    // Number of gestures begun so far.
    juce::uint32 getGestureCount() const noexcept { return gestureCount.load(); }
    // Message thread: tells the Values' listeners about flag changes made on other threads.
    void deliverFlagChanges();
    // Millisecond counter of the last value set through a parameter sharing the store; host
    // gestures that end by time count from it.
    juce::uint32 getLastSetTime() const noexcept { return lastSetTime.load(); }
    void markSet() noexcept { lastSetTime.store (juce::Time::getMillisecondCounter()); }

    // Display ---------------------------------------------------------------------------------
    juce::String getUnitsText() const;
    void setUnitsText (const juce::String& units);

    // Ranges (of the active set unless said otherwise) ----------------------------------------
    ShapeReader readShape() const noexcept { return ShapeReader (shape); }
    // Moves on with every change of the shape, so a reader can keep a conversion until it does.
    std::uint32_t getShapeVersion() const noexcept { return shapeVersion.load (std::memory_order_acquire); }

    // References into the current shape: valid until the ranges are next changed.
    const juce::NormalisableRange<float>& getFullRange() const noexcept;
    const juce::NormalisableRange<float>& getCurrentRange() const noexcept;

    void setRangeLimits (float min, float max);
    void setCurrentRange (float min, float max);
    void resetCurrentRange();
    void setSkew (double skew);
    // A skew that puts centre at the middle of the active full range.
    void setSkewForCentre (float centre);
    void setRangeSet (int set, juce::NormalisableRange<float> range);
    bool hasBeatSet() const noexcept;
    bool hasPitchSet() const noexcept;
    bool isBeatSetActive() const noexcept;
    bool isPitchSetActive() const noexcept;
    int getActiveSet() const noexcept;
    float getDefault() const noexcept;
    void setDefault (float proportion);

    // Quantisation ---------------------------------------------------------------------------
    void setBeatQuantisation (int mode);
    void setPitchScale (int mask);
    int getBeatQuantisation() const noexcept;
    int getPitchScaleMask() const noexcept;
    void setBaseKey (int key);
    int getBaseKey() const noexcept;
    bool isBaseKeyOffered() const noexcept;
    bool isIntegerRounding() const noexcept;
    void setIntegerRounding (bool rounding);
    // Makes the value a two-state switch named offName and onName (see Shape::stateNames).
    void setStateNames (const juce::String& offName, const juce::String& onName);
    float quantise (float x) const noexcept;

    // Replaces the shape by an edited copy (message or loading thread). The value is untouched.
    void modifyShape (const std::function<void (Shape&)>& edit);

    // Range arithmetic that never trips on empty or reversed ranges or on non-numbers.
    static float snap (const juce::NormalisableRange<float>& range, float x) noexcept;
    static float toProportion (const juce::NormalisableRange<float>& range, float units) noexcept;
    static float fromProportion (const juce::NormalisableRange<float>& range, float proportion) noexcept;
    // The position (0 ... 1) that fromProportion turns into the value, found by searching where
    // the range's conversion into 0 ... 1 is not the inverse of its conversion back (the mel
    // range): the host position whose value is the given one.
    static float positionOf (const juce::NormalisableRange<float>& range, float units) noexcept;

private:
    void handleAsyncUpdate() override { notifyListeners(); }
    void clampValueToCurrentRange();
    int defaultSetIndex (const Shape& s) const noexcept;

    // A juce::Value source whose state is an atomic flag; changes made away from the message
    // thread reach the Value's listeners when deliverFlagChanges runs.
    class FlagSource : public juce::Value::ValueSource
    {
    public:
        explicit FlagSource (bool initial) : flag (initial) {}
        juce::var getValue() const override { return flag.load(); }
        void setValue (const juce::var& v) override { exchange ((bool) v); }
        bool get() const noexcept { return flag.load(); }
        bool exchange (bool v) noexcept;
        void deliver();

    private:
        std::atomic<bool> flag;
        std::atomic<bool> pending { false };
    };

    struct ListenerArray
    {
        std::vector<Listener*> items;
    };

    std::atomic<const Shape*> shape;
    std::atomic<std::uint32_t> shapeVersion { 0 };
    std::atomic<const ListenerArray*> listeners;
    std::atomic<float> value { 0.0f };
    std::atomic<juce::uint32> gestureCount { 0 };
    std::atomic<juce::uint32> lastSetTime { 0 };
    FlagSource* changingSource;
    FlagSource* enabledSource;
    juce::Value changingValue, enabledValue;
    std::mutex writerLock; // serialises shape and listener edits; never taken on the audio thread

    JUCE_DECLARE_NON_COPYABLE (ParameterValueObject)
};
