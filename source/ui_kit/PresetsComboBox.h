#pragma once

#include <JuceHeader.h>

#include "ui_kit/ColorShiftingComponent.h"

#include <memory>

class MySharedData;

// The preset field of the editor's top bar: the current preset's name, between "*" when modified,
// with the combo box arrows. It follows the processor's change messages. The preset menu joins it
// with the preset library's selector. Message thread.
class PresetsComboBox : public ColorShiftingComponent,
                        public juce::AudioProcessorListener,
                        public juce::ChangeListener
{
public:
    // The processor may be null: the field is then disabled and faded.
    explicit PresetsComboBox (juce::AudioProcessor* processor);
    ~PresetsComboBox() override;

    // Recomputes the shown text from the processor.
    void rebuildMenu();
    const juce::String& getDisplayText() const noexcept { return displayText; }

    void paint (juce::Graphics&) override;
    void resized() override;

    void changeListenerCallback (juce::ChangeBroadcaster*) override { rebuildMenu(); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

private:
    juce::AudioProcessor* processor;
    juce::String displayText;
    std::shared_ptr<MySharedData> sharedData;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetsComboBox)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetsComboBox)
};
