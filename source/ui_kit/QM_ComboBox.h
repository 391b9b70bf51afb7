#pragma once

#include <JuceHeader.h>

// A combo box whose colours are handed down to its children (its label among them). Its component
// name is always "LT combobox", whatever name it is given.
class QM_ComboBox : public juce::ComboBox
{
public:
    explicit QM_ComboBox (const juce::String& name) : juce::ComboBox (name) { setName ("LT combobox"); }

    void colourChanged() override
    {
        juce::ComboBox::colourChanged();
        for (auto* child : getChildren())
            copyAllExplicitColoursTo (*child);
    }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QM_ComboBox)
};
