#pragma once

#include <JuceHeader.h>

#include "parameters/ValueText.h"

#include <memory>
#include <optional>

class QM_Slider;
class MidiParam;

// The child label of a QM_Slider: the slider's name, or for a second after each value change the
// formatted value. It is also the slider's type-in field (ctrl-click). Presses pass through to the
// slider. Message thread.
class NameAndValueLabel : public juce::Label,
                          public juce::Timer
{
public:
    NameAndValueLabel (QM_Slider& slider, const juce::String& componentName, const juce::String& text);
    ~NameAndValueLabel() override;

    // Remembers the text shown when no value is on show, and names the component.
    void setName (const juce::String& newName) override;
    const juce::String& getNameText() const noexcept { return nameText; }

    // Shows the parameter's value for the next second.
    void showValue();
    // Shows the value when it differs from the last one shown.
    void showValueIfChanged();
    bool isShowingValue() const noexcept { return isTimerRunning(); }
    // The value (in units) the label last showed, shown still or not.
    std::optional<float> getLastShownValue() const noexcept { return lastShown; }

    // Follows the slider onto another parameter.
    void attachToParameter();

    // True once after the user committed a typed text in the editor.
    bool takeCommittedEdit() noexcept { return std::exchange (committedEdit, false); }

    void paint (juce::Graphics&) override;
    // A second after the last value: back to the name, unless the user is typing.
    void timerCallback() override;

    static constexpr int valueShowMs = 1000;

private:
    void textWasEdited() override { committedEdit = true; }
    juce::Colour inkOverTheBar() const;

    QM_Slider& slider;
    juce::String nameText;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    std::optional<float> lastShown;
    bool committedEdit = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NameAndValueLabel)
};
