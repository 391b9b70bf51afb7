#pragma once

#include <JuceHeader.h>

// A popup-menu row with an icon and, optionally, a text, drawn as active when ticked. Clicking it
// chooses it and closes the menu. Without a text the icon fills the row.
class CustomMenuItem : public juce::PopupMenu::CustomComponent
{
public:
    CustomMenuItem (const juce::DrawablePath& icon, const juce::String& text, bool ticked);

    void getIdealSize (int& idealWidth, int& idealHeight) override;
    void paint (juce::Graphics&) override;

    const juce::String& getText() const noexcept { return text; }
    bool isTicked() const noexcept { return ticked; }
    const juce::DrawablePath& getIcon() const noexcept { return icon; }

    // Where the icon and the text go in a row of that size.
    static juce::Rectangle<float> iconArea (int w, int h, bool withText);
    static juce::Rectangle<int> textArea (int w, int h);

private:
    juce::DrawablePath icon;
    juce::String text;
    bool ticked;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomMenuItem)
};
