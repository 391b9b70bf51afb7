#pragma once

#include <JuceHeader.h>

// The editor a processor hands to the host: it owns the processor's panel and shows it at the
// panel's size.
class AP_Editor : public juce::AudioProcessorEditor
{
public:
    AP_Editor (juce::Component* panel, juce::AudioPluginInstance* owner)
        : juce::AudioProcessorEditor (owner), content (panel)
    {
        if (content != nullptr)
        {
            addAndMakeVisible (*content);
            setSize (juce::jmax (1, content->getWidth()), juce::jmax (1, content->getHeight()));
        }
        else
        {
            setSize (300, 200);
        }
    }

    void resized() override
    {
        if (content != nullptr)
            content->setBounds (getLocalBounds());
    }

    juce::Component* getPanel() const noexcept { return content.get(); }

private:
    std::unique_ptr<juce::Component> content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AP_Editor)
};
