#pragma once

#include <JuceHeader.h>

#include "editor/EditorContext.h"
#include "editor/PropertiesBox.h"
#include "editor/SearchLayout.h"
#include "ui_kit/ColourShiftingComponent.h"

// The preset browser page (450 × 700): the search area of its plug-in, with a details box and a
// "Load" button that follow the table's focused item every 100 ms. The page's layout keeps both
// hidden, so the columns' double click is how a preset gets loaded here. Message thread.
class PresetBrowserLayout : public ColourShiftingComponent,
                            public juce::Button::Listener,
                            public juce::DeletedAtShutdown,
                            public juce::Timer
{
public:
    explicit PresetBrowserLayout (const EditorContext& context);
    ~PresetBrowserLayout() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void buttonClicked (juce::Button*) override;
    void timerCallback() override;

    juce::ValueTree currentItem { "preset" };
    juce::TextButton loadButton;
    SearchLayout searchLayout;
    PropertiesBox propertiesBox;
    const EditorContext context;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowserLayout)
};
