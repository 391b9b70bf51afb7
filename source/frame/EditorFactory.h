#pragma once

#include <JuceHeader.h>

#include <functional>

class InternalPlugin;
class PlovixProcessor;

// What the processors need of the user interface, which the state layer does not include: the
// plug-in entry registers it once (plugin/EditorRegistration.h), and so do programs that open
// editors. Unset, a processor builds no editor and changes no look.
struct EditorFactory
{
    // The editor around a processor's panel; it owns the panel.
    std::function<juce::AudioProcessorEditor* (InternalPlugin&, juce::Component* panel)> makeEditor;
    // The product's panel (PlovixProcessor::createUI).
    std::function<juce::Component* (PlovixProcessor&)> makeProductPanel;
    // The product's colours, set before its editor is built.
    std::function<void()> prepareProductLook;
    // Makes the look-and-feel the default unless it already is; every processor calls it as it is built.
    std::function<void()> ensureLook;
    // Called when the shared process data is built: a fresh default look, the message pop-ups.
    std::function<void()> startProcess;
    // The icons of the built-in "Enabled" and "Live" parameters.
    std::function<void (InternalPlugin&)> decorateParameters;
    // Called when a processor goes: closes the pages it owns (and, for a main processor, those
    // that belong to no processor), so no page outlives the processor it may show.
    std::function<void (const void* processor, bool withUnowned)> closePagesOf;

    // Message thread (or before any processor is built).
    static void set (EditorFactory factory);
    static const EditorFactory& get();

    // Calls the hook when it is set.
    template <typename Hook, typename... Args>
    static void call (const Hook& hook, Args&&... args)
    {
        if (hook)
            hook (std::forward<Args> (args)...);
    }
};
