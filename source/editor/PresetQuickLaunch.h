#pragma once

#include <JuceHeader.h>

#include "ui_kit/ColourShiftingComponent.h"

#include <array>
#include <memory>

class InternalPlugin;

// The strip of ten favourite-preset slots that the favourites star shows between the top bar and
// the panel. Its slots start from the processor's favourites and write them back when the strip
// goes with the editor, so the processor's settings file keeps them. As many slots as fit at 100
// units each are shown, 4 to 10. Message thread.
class PresetQuickLaunch : public ColourShiftingComponent
{
public:
    static constexpr int numSlots = 10;

    // One slot: a click on an empty slot stores the loaded preset, a click on a filled slot loads
    // its preset, a click on the "x" at its right end empties it. The name of the loaded preset
    // is drawn in the accent colour. A name too long for one line takes two, and the slot's
    // tooltip shows it whole. Message thread, except audioProcessorChanged.
    class PresetButton : public ColourShiftingComponent,
                         public juce::TooltipClient,
                         public juce::AudioProcessorListener,
                         private juce::ChangeListener,
                         private juce::AsyncUpdater
    {
    public:
        // The width at the right end that empties a filled slot.
        static constexpr int clearWidth = 25;

        PresetButton (InternalPlugin* processor, int slotIndex);
        ~PresetButton() override;

        void paint (juce::Graphics&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        juce::String getTooltip() override { return presetName; }
        void handleAsyncUpdate() override { repaint(); }

        // Where the name is written, and its font.
        juce::Rectangle<int> getTextArea() const;
        static juce::Font nameFont();

        // Whether the slot holds the loaded preset (drawn in the accent colour).
        bool isCurrent() const;

        // Empty for an unset slot.
        juce::String presetName;
        // Whether the user stored or emptied this slot since the strip was made; the others show
        // the processor's favourite, which its settings load may bring after the strip was made.
        bool edited = false;
        const int index;

    private:
        void changeListenerCallback (juce::ChangeBroadcaster*) override;

        InternalPlugin* processor;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetButton)
    };

    explicit PresetQuickLaunch (InternalPlugin* processor);
    ~PresetQuickLaunch() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    InternalPlugin* getProcessor() const noexcept { return processor; }
    PresetButton& getSlot (int index) const { return *slots[(size_t) index]; }

private:
    InternalPlugin* processor;
    std::array<std::unique_ptr<PresetButton>, numSlots> slots;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetQuickLaunch)
};
