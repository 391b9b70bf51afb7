/*
 * Hosts the search area and follows its table by polling: a timer compares the focused item with
 * currentItem and, on a change, passes the new one to the details box and enables the button. The
 * button's handler branches on the kind of the current search query, and either loads a preset by
 * name or loads a clip, fetching it first when there is no local file. The model, presets and
 * online client are all reached through the stored context.
 */
#include "editor/PresetBrowserLayout.h"

#include "editor/PageOpeners.h"
#include "online/OnlineSession.h"
#include "presets/PresetBrowserQueries.h"
#include "presets/PresetSession.h"
#include "ui_kit/PageWindows.h"
#include "ui_kit/ThemeColourId.h"

// The parts are built from the argument because context is declared last and isn't initialised yet
// at that point. currentItem is declared first, so propertiesBox gets a finished tree.
PresetBrowserLayout::PresetBrowserLayout (const EditorContext& contextToUse)
    : searchLayout (contextToUse), propertiesBox (currentItem, contextToUse.services, contextToUse.online), context (contextToUse)
{
    addAndMakeVisible (loadButton);
    loadButton.setButtonText ("Load");
    loadButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    loadButton.addListener (this);
    loadButton.setEnabled (false);

    addAndMakeVisible (searchLayout);
    searchLayout.showModeButton = context.model.showsBrowserModeButton();
    addAndMakeVisible (propertiesBox);

    setVisible (true);
    setSize (450, 700);
    startTimer (100);
    setAlwaysOnTop (true);
    setRepaintsOnMouseActivity (true);
    toFront (true);
}

PresetBrowserLayout::~PresetBrowserLayout()
{
    stopTimer();
}

void PresetBrowserLayout::paint (juce::Graphics& g)
{
    g.fillAll (findColour (baseBackgroundColourId));
}

void PresetBrowserLayout::resized()
{
    const int w = getWidth(), h = getHeight();
    searchLayout.setBounds (4, 30, w - 8, h - 34);
    propertiesBox.setVisible (false);
    loadButton.setBounds (propertiesBox.getX() + 4, h - 30, propertiesBox.getWidth() - 8, 26);
    loadButton.toFront (false);
    loadButton.setAlwaysOnTop (true);
    loadButton.setVisible (false);
}

void PresetBrowserLayout::mouseDown (const juce::MouseEvent&)
{
    setAlwaysOnTop (true);
    toFront (true);
}

void PresetBrowserLayout::timerCallback()
{
    const auto item = searchLayout.table.getFocusedItem();
    // ValueTree's comparison asks whether both refer to the same node, not whether their contents
    // match. Properties edited in the focused item therefore don't count as a change here.
    if (item != currentItem)
    {
        currentItem = item;
        propertiesBox.setItem (currentItem);
        loadButton.setEnabled (true);
    }
}

void PresetBrowserLayout::buttonClicked (juce::Button* button)
{
    if (button != &loadButton || searchLayout.libraryClient == nullptr)
        return;

    // Read straight from the table, as currentItem can lag behind the focus by one timer interval.
    const auto item = searchLayout.table.getFocusedItem();
    const int kind = searchLayout.libraryClient->searchQuery.kind;

    if (kind == 2)
    {
        // The name may be under any of three keys; the first that isn't empty wins. With none,
        // nothing loads and the page stays open.
        auto name = item["preset_name"].toString();
        if (name.isEmpty())
            name = item["presetName"].toString();
        if (name.isEmpty())
            name = item["name"].toString();
        if (name.isNotEmpty())
        {
            PresetBrowserQueries (context.presets).loadPreset (name);
            setVisible (false);
        }
    }
    else if (kind == 0 && (item.hasProperty ("download_link") || item.hasProperty ("preview_link")))
    {
        // An item without an "owned" property reads as false and so uses its preview link.
        const juce::URL link (item[(bool) item["owned"] ? "download_link" : "preview_link"].toString());
        const auto file = API_Adaptor::getLocalFileForUrl (link);
        // A file already on disk is loaded at once. Otherwise this press only starts the download.
        if (file.getFullPathName().isNotEmpty() && file.existsAsFile())
            context.model.loadClipFile (file.getFullPathName());
        else
            context.online.getClient().downloadToLocalFile (link);
    }
}

//==============================================================================
void PageOpeners::openPresetBrowser (const EditorContext& context, juce::Component& from)
{
    openPageFor (context.model.getPageKey(), context.model.getProductName() + " Presets", new PresetBrowserLayout (context), &from);
}
