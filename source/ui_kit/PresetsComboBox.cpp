/*
 * Keeps a preset field and its popup menu in step with a processor's preset session. The text, the
 * name list and the menu are all made in rebuildMenu, which runs at construction, on change
 * messages and, for notifications that may come from any thread, through the async updater. A
 * row's id is its name's index in the list plus 1, so the menu and the list have to be built
 * together. A click hands the menu's callback its own copy of the list, and the chosen name is
 * looked up there and loaded.
 */
#include "ui_kit/PresetsComboBox.h"

#include <unordered_map>

#include "frame/InternalPlugin.h"
#include "frame/SharedProcessData.h"
#include "presets/PresetMenu.h"
#include "ui_kit/IconId.h"
#include "ui_kit/PanelDrawing.h"
#include "ui_kit/StyleSheet.h"
#include "ui_kit/ThemeColourId.h"

#include <unordered_map>

// Passing true lets a click on the row end the menu with the row's id; otherwise the row would
// have to trigger its item itself.
PresetMenuItem::PresetMenuItem (juce::ValueTree presetEntry, SharedProcessData& services)
    : juce::PopupMenu::CustomComponent (true), entry (std::move (presetEntry)), sharedData (services)
{
}

void PresetMenuItem::getIdealSize (int& idealWidth, int& idealHeight)
{
    idealWidth = 170;
    idealHeight = 20;
}

juce::Colour PresetMenuItem::getTextColour() const
{
    // Only hue, brightness and alpha come from the theme; saturation is fixed at 0.1 so that the
    // tints added below stay faint.
    const auto c = findColour (foregroundColourId);
    auto base = juce::Colour (c.getHue(), 0.1f, c.getBrightness(), c.getFloatAlpha());

    // Rows further down the menu, and menus further right or down, drift in hue.
    const auto screen = getScreenPosition();
    // A row at screen position (500, 300) is turned by (0.5 + 0.3) / 10 = 0.08 of the colour
    // circle.
    base = base.withRotatedHue (((float) screen.x / 1000.0f + (float) screen.y / 1000.0f) / 10.0f);
    base = base.interpolatedWith (juce::Colour (0xff808080), 0.5f);

    // The price property must be there before any green is mixed in; after that, being owned or
    // having a price of 0 is enough.
    if (entry.hasProperty ("price") && ((bool) entry.getProperty ("owned", false) || (int) entry.getProperty ("price", 1) == 0))
        base = base.interpolatedWith (juce::Colour (0xff008000), 0.25f);
    return base;
}

juce::String PresetMenuItem::getText() const
{
    auto text = entry.getProperty ("name").toString();
    if (sharedData.debugEnabled)
        text << " : " << entry.getProperty ("product_version").toString();
    return text;
}

void PresetMenuItem::paint (juce::Graphics& g)
{
    const auto base = getTextColour();
    // The background is the text's own hue at a fifth of its lightness, so text of lightness 0.6
    // stands on 0.12.
    const auto fill = juce::Colour::fromHSL (base.getHue(), base.getSaturationHSL(), 0.2f * base.getLightness(),
                                             base.isTransparent() ? 0.0f : 1.0f);
    g.fillAll (fill);
    g.setColour (base);
    g.drawText (getText(), juce::Rectangle<int> (2, 2, getWidth() - 4, getHeight() - 4), juce::Justification::centredLeft, true);
}

//==============================================================================
PresetsComboBox::PresetsComboBox (juce::AudioProcessor* p, SharedProcessData& services)
    : processor (p), sharedData (services)
{
    if (processor != nullptr)
        processor->addListener (this); // any thread
    // The dynamic_cast gives null for a null processor as well as for one of another kind, so this
    // one test covers both.
    if (auto* plugin = dynamic_cast<InternalPlugin*> (processor))
        plugin->addChangeListener (this); // message thread
    // Neither listener reports the state that already exists, so the first build has to be made
    // here.
    rebuildMenu();
}

PresetsComboBox::~PresetsComboBox()
{
    // The processor must still be alive at this point, because both registrations are taken back
    // through its raw pointer.
    if (auto* plugin = dynamic_cast<InternalPlugin*> (processor))
        plugin->removeChangeListener (this);
    if (processor != nullptr)
        processor->removeListener (this);
}

void PresetsComboBox::rebuildMenu()
{
    auto* plugin = dynamic_cast<InternalPlugin*> (processor);
    // Without a preset session there is nothing to list: the field is disabled, and paint() draws
    // the faded placeholder by making the same cast.
    if (plugin == nullptr)
    {
        setEnabled (false);
        return;
    }

    menu.clear();
    setEnabled (true);
    // A modified preset called Warm becomes "*Warm*", and paint() chooses the turned hue by
    // finding a star in this text.
    displayText = plugin->getPresetSession().getLoadedPreset().getPresetName();
    // Marks go round a name only: before any preset is loaded the field shows its placeholder, not "**".
    if (displayText.isNotEmpty() && plugin->getPresetSession().getLoadedPreset().isPresetDirty())
        displayText = "*" + displayText + "*";
    if (sharedData.debugEnabled)
        displayText << " - " << plugin->getPresetSession().getLoadedPreset().getMetaTree().getProperty ("product_version").toString();

    menuNames = plugin->getPresetSession().getPresetNames();
    // Rows are found by name through a map: a library of thousands of presets must not search the
    // list once per row.
    std::unordered_map<juce::String, int> rowOf;
    // Counting down lets the lowest index win when a name occurs twice: for A, B, A the entry for
    // A is first 2, then overwritten by 0.
    for (int j = menuNames.size(); --j >= 0;)
        rowOf[menuNames[j]] = j;
    const auto addRows = [&] (juce::PopupMenu& target, const juce::StringArray& inPack) {
        // A name in a pack that the session's list does not hold gets no row, since it would have
        // no index to load by. The id is the index plus 1 because a result of 0 means the menu was
        // dismissed.
        for (const auto& name : inPack)
            if (const auto found = rowOf.find (name); found != rowOf.end())
                target.addCustomItem (found->second + 1, std::make_unique<PresetMenuItem> (plugin->getPresetSession().getCatalogue().getOrAddPresetEntry (name), sharedData), nullptr, name);
    };

    // The packs as the last preset list found them, read on the searcher's thread.
    const auto listed = PresetMenu (plugin->getPresetSession()).getListedPacks();
    std::unordered_map<juce::String, juce::StringArray> listedPacks (listed.begin(), listed.end());
    // An unknown pack gives an empty list, which the callers below treat as nothing to add.
    const auto presetsIn = [&listedPacks] (const juce::String& pack) {
        const auto found = listedPacks.find (pack);
        return found != listedPacks.end() ? found->second : juce::StringArray();
    };

    juce::StringArray packs;
    // Presets outside any pack are listed under the empty name. It is left out here so that
    // sorting cannot put it first and so that packs.isEmpty() means there are no real packs.
    for (const auto& [pack, names] : listed)
        if (pack.isNotEmpty())
            packs.add (pack);
    // Natural order puts "Pack 2" before "Pack 10".
    packs.sortNatural();

    if (packs.isEmpty())
    {
        // Without any pack the loose presets are the menu itself, or none could be chosen.
        addRows (menu, presetsIn ({}));
    }
    else
    {
        // Added after the sort, so the "No Pack" submenu comes last; the loop skips it when there
        // are no loose presets.
        packs.add ({});
        auto* sheet = dynamic_cast<StyleSheet*> (&getLookAndFeel());
        for (const auto& pack : packs)
        {
            const auto inPack = presetsIn (pack);
            if (inPack.isEmpty())
                continue;
            juce::PopupMenu subMenu;
            addRows (subMenu, inPack);
            // The sheet keeps its drawable and each submenu takes ownership of a copy. Under
            // another look-and-feel, or without that icon, the submenu simply has none.
            auto* icon = sheet != nullptr ? sheet->icons[IconId::pack] : nullptr;
            menu.addSubMenu (pack.isEmpty() ? juce::String ("No Pack") : pack, subMenu, true,
                             icon != nullptr ? icon->createCopy() : nullptr);
        }
    }
    repaint();
}

void PresetsComboBox::menuResultChosen (int result)
{
    // Reads the result against the list as it is now, which fits only while no rebuild has
    // happened since the menu was shown; the click's callback passes its own list instead.
    menuResultChosen (result, menuNames);
}

void PresetsComboBox::menuResultChosen (int result, const juce::StringArray& namesShown)
{
    // With three names shown, results 1 to 3 pass and become indices 0 to 2; a dismissed menu or
    // an id past the end loads nothing.
    if (result <= 0 || result > namesShown.size())
        return;
    if (auto* plugin = dynamic_cast<InternalPlugin*> (processor))
        plugin->getPresetSession().loadPreset (namesShown[result - 1]);
    repaint();
}

void PresetsComboBox::mouseDown (const juce::MouseEvent&)
{
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (this)
                             .withMinimumWidth (getWidth())
                             .withMaximumNumColumns (1)
                             .withStandardItemHeight (juce::jlimit (12, 24, getHeight()));
    // The menu is asynchronous and may outlast the field, so the callback reaches it through a
    // weak reference.
    juce::WeakReference<PresetsComboBox> self (this);
    // The rows' ids are places in the list as it is now: the choice is read against this list.
    menu.showMenuAsync (options, [self, shown = menuNames] (int result) {
        if (auto* box = self.get())
            box->menuResultChosen (result, shown);
    });
}

void PresetsComboBox::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&)
{
    // Any thread: a burst of changes is one rebuild, on the message thread.
    triggerAsyncUpdate();
}

void PresetsComboBox::resized()
{
    // setSize calls resized() again, and the second call must fail this test to end the recursion:
    // 100 by 60 becomes 100 by 50, and 50 is not above 50.
    if (getHeight() > getWidth() / 2)
        setSize (getWidth(), (int) (0.5f * (float) getWidth()));
}

void PresetsComboBox::paint (juce::Graphics& g)
{
    updateColours();

    const auto w = (float) getWidth(), h = (float) getHeight();
    const juce::Rectangle<int> textArea (4, 3, getWidth() - 8, getHeight() - 6);
    g.fillAll (findColour (backgroundVariantColourId).withAlpha ((juce::uint8) 0xA8));

    if (dynamic_cast<InternalPlugin*> (processor) != nullptr)
    {
        auto text = displayText;
        // Text is empty until a preset is loaded; the italic font is set for this placeholder
        // alone.
        if (text.isEmpty())
        {
            g.setFont (juce::Font (12.0f, juce::Font::italic));
            text = " presets ";
        }
        auto colour = findColour (foregroundColourId);
        if (text.containsChar ('*'))
            colour = colour.withRotatedHue (0.3f);
        g.setColour (colour);
        g.drawFittedText (text, textArea, juce::Justification::centredLeft, 1);
    }
    else
    {
        g.setColour (findColour (foregroundColourId).withAlpha ((juce::uint8) 0x4C));
        g.drawText (" presets ", textArea, juce::Justification::centredLeft, true);
    }

    juce::Path arrows;
    // Everything scales with the height. At a height of 20 the tips lie at y = 5 and 15, the bases
    // at 9 and 11, and both triangles are 8 wide, centred 10 from the right edge.
    arrows.addTriangle (w - 0.5f * h, std::nextafter (0.25f * h, 0.0f), w - 0.3f * h, 0.45f * h, w - 0.7f * h, 0.45f * h);
    arrows.addTriangle (w - 0.5f * h, 0.75f * h, w - 0.3f * h, 0.55f * h, w - 0.7f * h, 0.55f * h);
    g.setColour (findColour (juce::ComboBox::arrowColourId));
    g.fillPath (arrows);

    drawPanelBackground (g, *this);
    drawGraphFrame (g, *this);
}
