#pragma once

#include <JuceHeader.h>

// Turns JSON text into a ValueTree; everything the web service and the update check send is read
// through it. An object's members become properties (plain values) and children named after the
// member (objects and arrays), visited from the LAST member to the first, so child trees come in
// reverse order. An array's elements become "object" and "array" children and, for plain values,
// properties "0", "1", ... holding the element as text, in order.
//
// A reader belongs to the thread that made it; the conversion runs inside parseJson. The thread
// base is never started.
class JsonToJuceReader : public juce::Thread,
                         public juce::ChangeBroadcaster
{
public:
    JsonToJuceReader() : juce::Thread ("json reader thread") {}
    ~JsonToJuceReader() override
    {
        signalThreadShouldExit();
        waitForThreadToExit (-1);
    }

    // Converts the text into the tree (the caller's tree object itself). False, with the tree
    // untouched, when the text is not JSON, nests deeper than maximumDepth, holds a number whose
    // whole part has more than 18 digits or whose exponent has more than 4 (JUCE's parser would
    // overflow on them) or one too large for a double, or an object with more members or an array
    // with more plain values than InputGate::maxProperties (each becomes a property of one tree).
    // An empty text or a top-level array gives true and leaves the tree unchanged.
    bool parseJson (const juce::String& text, juce::ValueTree& tree);

    // Converts the last parsed value into the tree.
    void run() override;

    // Deeper JSON is refused before JUCE's recursive parser sees it.
    static constexpr int maximumDepth = 200;

private:
    static bool convertVar (const juce::var& value, juce::ValueTree& tree);
    static void convertArray (const juce::var& array, juce::ValueTree& tree);

    juce::ValueTree tree;
    juce::var parsed;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JsonToJuceReader)
};
