#pragma once

#include <JuceHeader.h>

#include "editor/EditorContext.h"
#include "editor/UserInfoBox.h"
#include "presets/PresetSaveResult.h"
#include "ui_kit/ColourShiftingComponent.h"
#include "ui_kit/QM_ComboBox.h"

#include <memory>

class SharedProcessData;

// The page that names, files, tags and describes the processor's current preset and saves it:
// the file is written (off the message thread; the panel closes when it is done), uploaded, filed
// in its pack and the preset list rebuilt. It edits the
// processor's own meta tree. With no service configured the save is kept on this computer:
// anyone may save, nothing is uploaded and the author box is left out. Message thread.
class PresetSavePanel : public ColourShiftingComponent,
                        public juce::Button::Listener,
                        public juce::TextEditor::Listener,
                        public juce::DeletedAtShutdown
{
public:
    explicit PresetSavePanel (const EditorContext& context);
    ~PresetSavePanel() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;

    // True from a click on "save" until the save's answer came.
    bool isSaving() const noexcept { return saving; }

    QM_ComboBox packSelector { "pack" };
    juce::TextEditor nameField { "name" }, tagsField { "tags" }, commentsField { "comments" };
    juce::TextButton saveButton { "save" };
    juce::ValueTree meta;
    const EditorContext context;
    SharedProcessData& sharedData;
    UserInfoBox authorBox;

private:
    // The answer of the save a click started: the panel closes, or says why nothing was written.
    void saveEnded (const PresetSaveResult& result);

    bool saving = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetSavePanel)
};
