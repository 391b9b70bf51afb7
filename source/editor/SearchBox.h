#pragma once

#include <JuceHeader.h>

// The browser's one-line search field. Without a search text it shows a "Search" hint with a
// magnifier; with one, the text and a clearing "X" in the square at its right end. Message thread.
class SearchBox : public juce::Label
{
public:
    SearchBox (const juce::String& name, const juce::String& placeholderText);

    // True for the placeholder (in any case) and for blank texts: nothing to search for, and the
    // hint is drawn instead of the text.
    bool holdsNoSearch() const;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    const juce::String placeholder;

protected:
    void textWasChanged() override;
    void editorShown (juce::TextEditor*) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchBox)
};
