/*
 * Collects a preset's name, pack, tags and comments, writes them into the loaded preset's
 * information and starts a save in the background. Control runs from buttonClicked, which
 * validates and stores the fields, to saveEnded, which receives the result and then uploads where
 * a service is configured, updates the preset lists and hides the panel. The saving flag spans the
 * two, so a second press can't start another save or replace meta in between. Whether a service is
 * configured also decides if the author box shows and if saving needs a signed-in user.
 */
#include "editor/PresetSavePanel.h"

#include "editor/PageOpeners.h"
#include "online/OnlineSession.h"
#include "presets/PresetMenu.h"
#include "presets/PresetSession.h"
#include "frame/SharedProcessData.h"
#include "online/OnlineSettings.h"
#include "presets/PresetFiles.h"
#include "ui_kit/DisplayWindow.h"
#include "ui_kit/PageWindows.h"
#include "ui_kit/ThemeColourId.h"

namespace
{
// The fallback stands in only for a missing property. One that is present but empty comes back
// empty: a "pack" of "" gives "", not "User".
juce::String textOr (const juce::ValueTree& tree, const char* key, const char* fallback)
{
    return tree.hasProperty (key) ? tree[key].toString() : juce::String (fallback);
}

// Without a service nobody can sign in, and nothing can be shared: a save is kept on this
// computer.
bool serviceConfigured()
{
    return OnlineSettings::get().apiBaseAddress.isNotEmpty();
}
} // namespace

PresetSavePanel::PresetSavePanel (const EditorContext& contextToUse)
    : context (contextToUse),
      sharedData (contextToUse.services),
      authorBox (contextToUse.services, contextToUse.online)
{
    meta = context.presets.getLoadedPreset().getMetaTree();

    // The service's record fills in what the local entry lacks; nothing here waits for it.
    if (! meta.hasProperty ("userId"))
        context.presets.getAssetRecords().requestPresetInfo (true);

    // The fields' words are hints, shown while a field is empty: never the preset's own text.
    const auto hintColour = findColour (foregroundColourId).withAlpha (0.45f);

    addAndMakeVisible (nameField);
    // "preset_name" has precedence, and "name" serves entries that lack it. A save writes both
    // keys with the same value, so either lookup then finds it.
    auto name = meta["preset_name"].toString();
    if (name.isEmpty())
        name = meta["name"].toString();
    nameField.setTextToShowWhenEmpty ("name", hintColour);
    nameField.setText (name, true);
    nameField.addListener (this);

    addAndMakeVisible (packSelector);
    const auto packs = PresetMenu (context.presets).getPackNames();
    for (int i = 0; i < packs.size(); ++i)
        if (packs[i].isNotEmpty())
            packSelector.addItem (packs[i], i + 1);
    packSelector.addItem ("User", packSelector.getNumItems() + 1);

    // An admin may choose or type a pack and starts on the preset's own. Anyone else is fixed to
    // the last entry, which is the "User" item added just above, so that item has to stay last.
    if (sharedData.account.isAdminUser())
    {
        packSelector.setEditableText (true);
        const auto pack = textOr (meta, "pack", "User");
        // If no item has the pack's name, the loop selects nothing.
        for (int i = 0; i < packSelector.getNumItems(); ++i)
            if (packSelector.getItemText (i) == pack)
                packSelector.setSelectedItemIndex (i, juce::sendNotificationAsync);
    }
    else
    {
        packSelector.setEditableText (false);
        packSelector.setEnabled (false);
        packSelector.setSelectedItemIndex (packSelector.getNumItems() - 1, juce::sendNotificationAsync);
    }

    addAndMakeVisible (tagsField);
    tagsField.setTextToShowWhenEmpty ("tags", hintColour);
    tagsField.setText (meta["tags"].toString(), true);
    addAndMakeVisible (commentsField);
    commentsField.setTextToShowWhenEmpty ("comments", hintColour);
    commentsField.setText (meta["comments"].toString(), true);
    commentsField.setMultiLine (true, true);

    addAndMakeVisible (saveButton);
    saveButton.addListener (this);
    saveButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);

    // Shown only where a preset can be shared: with no service there is no author to show.
    addChildComponent (authorBox);
    authorBox.setVisible (serviceConfigured());
    // Filled even while the box is hidden, so its content doesn't depend on whether a service is
    // configured.
    authorBox.setInfo (context.services.account.userData);

    setSize (300, 420);
    addToDesktop (juce::ComponentPeer::windowIsTemporary);
    setVisible (true);
    setRepaintsOnMouseActivity (true);
    toFront (true);
}

PresetSavePanel::~PresetSavePanel()
{
    saveButton.removeListener (this);
    nameField.removeListener (this);
}

void PresetSavePanel::mouseDown (const juce::MouseEvent&)
{
    toFront (true);
}

// Return in the name field only redraws; saving takes the button.
void PresetSavePanel::textEditorReturnKeyPressed (juce::TextEditor&)
{
    repaint();
}

void PresetSavePanel::buttonClicked (juce::Button* button)
{
    if (button != &saveButton)
        return;

    const auto text = nameField.getText();
    // The hint word itself is refused as a title, by exact match, and so is a text of nothing but
    // spaces.
    if (text == "name" || text.trim().isEmpty())
    {
        showMessage ("You must name the preset");
        return;
    }

    // Ignored without a message while this panel's save is running or the model is busy. The flag
    // is cleared in saveEnded.
    if (saving || context.model.isLoadingOrSaving())
        return;

    // Fetched again because another preset may have been loaded since the panel opened; the merge
    // and the upload work on this tree.
    meta = context.presets.getLoadedPreset().getMetaTree();
    // Drops characters that file names can't hold, so "Bass/Lead?" is saved as "BassLead". The
    // stored name can therefore differ from what the field shows.
    const auto name = juce::File::createLegalFileName (text);

    // Checked before the preset's information takes the name: a name no file can have would
    // rename the loaded preset's entry to one without a file.
    if (PresetFiles::fileNameOf (name).isEmpty())
    {
        showMessage ("Invalid Preset Name");
        return;
    }

    juce::NamedValueSet values;
    values.set ("name", name);
    values.set ("preset_name", name);
    values.set ("tags", tagsField.getText());
    // The group is always written as empty, which replaces any group the preset's information had.
    values.set ("group", juce::String());
    values.set ("comments", commentsField.getText());
    values.set ("pack", packSelector.getText());
    values.set ("product_name", context.model.getProductName());
    values.set ("product_version", PresetFiles::currentVersionText);
    context.presets.getLoadedPreset().setPresetMetaProperties (values);

    context.presets.mergePresetInfo (meta);

    // The file is written off this thread; the panel hears of it here.
    saving = true;
    // The safe pointer turns null when the panel is deleted. A save that ends after that calls
    // nothing here, so the upload and the list updates in saveEnded don't take place.
    context.presets.savePresetInBackground ([safe = juce::Component::SafePointer<PresetSavePanel> (this)] (const PresetSaveResult& result)
    {
        if (auto* panel = safe.getComponent())
            panel->saveEnded (result);
    });
}

void PresetSavePanel::saveEnded (const PresetSaveResult& result)
{
    // Cleared before the result is looked at, so that a failed save leaves the button usable
    // again.
    saving = false;

    // A save that wrote nothing says why; the panel stays for another try.
    if (! result.wasSaved())
    {
        // A result without a reason ends quietly, with the panel still open.
        if (const auto reason = result.message(); reason.isNotEmpty())
            showMessage (reason);
        return;
    }

    // Uses the file from the result, so it has to come after the check that something was written.
    if (serviceConfigured())
        context.online.getClient().uploadPreset (meta, result.file);

    // The new file joins its pack before the list is rebuilt.
    context.presets.addPresetToPackList (result.file);
    context.presets.rebuildPresetList (false);
    setVisible (false);
}

// The single-line fields are 20 px high and start 45 px apart, which leaves a 25 px gap for the
// captions paint draws. At the 420 px height set in the constructor, the button spans y = 229 to
// 259 and the author box y = 316 to 416.
void PresetSavePanel::resized()
{
    const int w = getWidth(), h = getHeight();
    nameField.setBounds (0, 30, w, 20);
    packSelector.setBounds (0, 75, w, 20);
    tagsField.setBounds (0, 120, w, 20);
    commentsField.setBounds (0, 165, w, 60);
    saveButton.setBounds (0, commentsField.getBottom() + 4, w, 30);
    authorBox.setBounds (4, h - 104, w - 8, 100);

    // Signing in is for sharing: with no service to share on, everyone saves.
    saveButton.setEnabled (sharedData.account.getUserId() != -1 || ! serviceConfigured());
}

void PresetSavePanel::paint (juce::Graphics& g)
{
    g.setFont (juce::Font (15.0f, juce::Font::italic));
    g.setColour (findColour (foregroundColourId).withAlpha ((juce::uint8) 0xa8));

    // Captions take their positions from the fields' present bounds, so moving a field in
    // resized() moves its caption too.
    const auto caption = [&g] (const char* text, int x, int y, int width) {
        g.drawText (text, x, y, width, 15, juce::Justification::centredLeft, true);
    };
    const int w = getWidth();
    caption ("Title ", 0, nameField.getY() - 17, nameField.getWidth());
    caption ("Pack", 0, packSelector.getY() - 15, nameField.getWidth());
    caption ("Tags", 0, tagsField.getY() - 15, nameField.getWidth());
    caption ("Comments ", 0, commentsField.getY() - 15, nameField.getWidth());
    // The wording follows the box's visibility, which the constructor set from the service
    // configuration: without a service there is no author to introduce, and the line explains that
    // instead.
    caption (authorBox.isVisible() ? "Preset by " : "Sharing presets needs an account", 4, authorBox.getY() - 16, w - 8);

    if (w > 0)
    {
        g.setColour (findColour (panelToneColourId));
        g.drawHorizontalLine (authorBox.getY() - 1, 0.0f, (float) w);
    }
}

void PageOpeners::openSavePanel (const EditorContext& context, juce::Component& from)
{
    openPageFor (context.model.getPageKey(), "Save Preset", new PresetSavePanel (context), &from);
}
