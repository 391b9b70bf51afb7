#pragma once

#include <JuceHeader.h>

// What the user is to hear of preset and library work that ends after its caller has returned
// (a save on the load/save thread, an upload's answer, a maintenance run's progress, an installed
// pack). The work posts a line here; whoever shows things to the user (the editor) listens and
// decides how to show it. Nobody listening, nothing is shown.
class PresetNotices
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        // Message thread.
        virtual void presetNotice (const juce::String& text) = 0;
    };

    PresetNotices() = default;
    ~PresetNotices() { masterReference.clear(); }

    // Message thread.
    void addListener (Listener* listener) { listeners.addIfNotAlreadyThere (listener); }
    void removeListener (Listener* listener) { listeners.removeAllInstancesOf (listener); }

    // Any thread but the audio thread: off the message thread the line reaches the listeners
    // there, later (and not at all once this is gone).
    void post (const juce::String& text)
    {
        if (juce::MessageManager::existsAndIsCurrentThread())
        {
            // A listener may go while it is told: each is looked for again before its turn.
            for (auto* listener : juce::Array<Listener*> (listeners))
                if (listeners.contains (listener))
                    listener->presetNotice (text);
            return;
        }

        juce::MessageManager::callAsync ([weak = self, text]
                                         {
                                             if (weak != nullptr)
                                                 weak->post (text);
                                         });
    }

private:
    juce::Array<Listener*> listeners;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetNotices)
    // Made here, once, after the weak reference's master: other threads only copy it.
    const juce::WeakReference<PresetNotices> self { this };
    JUCE_DECLARE_NON_COPYABLE (PresetNotices)
};
