/*
 * Builds the bar and panel as one surface in design units, lays them out and draws the gradients
 * and the dimming around them. The constructor makes the controls before the first layout, because
 * resized reaches through their pointers. A layout places the bar from both ends inwards, puts the
 * panel below it and then fits the surface to the panel, which re-enters the layout until the
 * sizes agree. Painting takes its gradients from two caches keyed by colours and centres, while
 * changes of Enabled or Live arrive as change messages and end in a repaint. Clicks and menu
 * choices go on to the preset stepper, the scanner or a page.
 */
#include "editor/AP_Layout.h"

#include "editor/AutomationControl.h"
#include "editor/CPU_Monitor.h"
#include "editor/ColourShifter.h"
#include "editor/NotificationScreen.h"
#include "editor/PageOpeners.h"
#include "editor/PresetQuickLaunch.h"
#include "frame/InternalPlugin.h"
#include "frame/SharedProcessData.h"
#include "editor/AutoUpdaterUI.h"
#include "presets/Preset_Scanner.h"
#include "ui_kit/CustomMenuItem.h"
#include "ui_kit/MonitorArea.h"
#include "ui_kit/PageWindows.h"
#include "ui_kit/PanelDrawing.h"
#include "ui_kit/PresetsComboBox.h"
#include "ui_kit/QM_Button.h"
#include "ui_kit/StyleSheet.h"

namespace
{
// Null when the default look and feel is not a StyleSheet, so callers check before they use it.
StyleSheet* defaultStyleSheet()
{
    return dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel());
}

// Without a style sheet or that icon the button keeps the images it has. The same drawing serves
// the normal and the toggled-on state, since these buttons are switched on when they are built.
void setIconImages (juce::DrawableButton& button, int icon)
{
    if (auto* sheet = defaultStyleSheet())
        if (auto* image = sheet->icons[icon])
            button.setImages (image, nullptr, nullptr, nullptr, image);
}

// Halves in whole units before converting: a rectangle at x 10 with width 101 has its centre at
// 60, not 60.5. findCentres halves the surface's own size the same way, so the two agree.
juce::Point<float> centreOf (juce::Rectangle<int> r)
{
    return { (float) (r.getX() + r.getWidth() / 2), (float) (r.getY() + r.getHeight() / 2) };
}
} // namespace

// Members are initialised in the order the class declares them, and the metronome comes before
// sharedData there. That is why it takes the transport from the context parameter and not from the
// member.
AP_Layout::AP_Layout (juce::Component* contentToOwn, juce::AudioPluginInstance* processorToShow, const EditorContext& context)
    : content (contentToOwn),
      metronome (context.services.transport),
      processor (dynamic_cast<InternalPlugin*> (processorToShow)),
      sharedData (context.services),
      pageContext (context)
{
    // Precondition: the cast gives null for any other kind of processor, and the code from here to
    // the destructor dereferences the pointer.
    jassert (processor != nullptr);

    notificationScreen = std::make_unique<NotificationScreen> (processor);
    addChildComponent (*notificationScreen);

    enabledButton = std::make_unique<QM_Button> (&processor->getBuiltIns().getEnabled(), &processor->getLearners());
    liveButton = std::make_unique<QM_Button> (&processor->getBuiltIns().getLive(), &processor->getLearners());
    // Needs enabledButton to exist, as it sets that button's look straight away.
    showLiveModeOnEnabled();
    addAndMakeVisible (*enabledButton);
    addAndMakeVisible (*liveButton);

    cpuMonitor = std::make_unique<CPU_Monitor> (processor);
    addAndMakeVisible (*cpuMonitor);
    // Starts hidden; resized reserves room for it only while it is visible.
    addChildComponent (metronome);

    tooltipWindow = std::make_unique<juce::TooltipWindow>();
    tooltipWindow->setOpaque (false);

    // A yellow five-pointed star outline.
    juce::Path star;
    star.addStar ({ 10.0f, 10.0f }, 5, 5.0f, 10.0f, 0.0f);
    juce::DrawablePath starImage;
    starImage.setPath (star);
    starImage.setStrokeFill (juce::Colour (0xffffff00));
    starImage.setStrokeThickness (2.0f);
    // A transparent fill leaves just the stroked outline of the star.
    starImage.setFill (juce::Colour (0x00000000));
    favouritesButton.setImages (&starImage);
    addAndMakeVisible (favouritesButton);
    favouritesButton.setClickingTogglesState (true);
    // The toggle state has already changed when onClick runs, so the layout reads the new state,
    // shows or hides the strip and moves the panel to match.
    favouritesButton.onClick = [this] { resized(); };

    quickLaunch = std::make_unique<PresetQuickLaunch> (processor);
    addChildComponent (*quickLaunch);

    setRepaintsOnMouseActivity (true);
    // An opaque component promises to cover its whole area, which paint does with its background
    // layer.
    setOpaque (true);
    if (content != nullptr)
        addAndMakeVisible (*content);

    presetSelector = std::make_unique<PresetsComboBox> (processor, sharedData);
    addAndMakeVisible (*presetSelector);

    for (auto [button, text, edges, tip] : { std::tuple { &nextButton, ">", (int) juce::Button::ConnectedOnLeft, "Next Preset" },
                                             std::tuple { &previousButton, "<", (int) juce::Button::ConnectedOnRight, "Previous Preset" } })
    {
        addAndMakeVisible (*button);
        button->addListener (this);
        button->setButtonText (text);
        button->setConnectedEdges (edges);
        button->setTooltip (tip);
        button->setColour (panelToneColourId, juce::Colour (0x00000000));
        // The listener is already attached, so a notification here would count as a click and load
        // another preset while the surface is being built. The save and menu buttons below need
        // the same care.
        button->setToggleState (true, juce::dontSendNotification);
    }

    addAndMakeVisible (saveButton);
    saveButton.addListener (this);
    saveButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    saveButton.setTooltip ("Save preset");
    saveButton.setColour (panelToneColourId, juce::Colour (0x00000000));
    saveButton.setToggleState (true, juce::dontSendNotification);

    addAndMakeVisible (menuButton);
    menuButton.addListener (this);
    menuButton.setEdgeIndent (3);
    menuButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xffffd700).withAlpha (0.0f));
    menuButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffffd700).withAlpha (0.0f));
    menuButton.setToggleState (true, juce::dontSendNotification);

    addAndMakeVisible (browseButton);
    // Hidden only until showPresetControls runs further down.
    browseButton.setVisible (false);
    browseButton.addListener (this);
    browseButton.setEdgeIndent (12);
    browseButton.setTooltip ("Browse presets");
    browseButton.setColour (panelToneColourId, juce::Colour (0x00000000));
    browseButton.setToggleState (true, juce::dontSendNotification);

    copyIcons();

    // Not added as a child yet: resized does that once debug mode is on.
    debugButton.addListener (this);
    debugButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xffffa500));
    debugButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffffa500));

    showPresetControls();

    processor->addListener (this); // any thread, the audio thread included
    // The cover over the panel follows Enabled and Live however they change (MIDI, host, live
    // mode): change messages, on the message thread.
    processor->getBuiltIns().getEnabled().addChangeListener (this);
    processor->getBuiltIns().getLive().addChangeListener (this);

    setWantsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::focusContainer);
    if (content != nullptr)
        setSize (content->getWidth(), content->getHeight());
    // setSize lays out only if the size really changes, so this call covers a surface without
    // content or with an empty panel.
    resized();
}

// The child list is copied before the loop because deleting a pop-up takes it out of the list
// being walked.
AP_Layout::~AP_Layout()
{
    // An open theme pop-up goes with the surface it was opened on, not later at shutdown.
    for (auto* child : juce::Array<juce::Component*> (getChildren()))
        if (auto* popup = dynamic_cast<ColourShifter*> (child))
            delete popup;

    // The processor is held by a bare pointer and must outlive the surface. Leaving a registration
    // behind would let it call into a deleted object.
    processor->getBuiltIns().getEnabled().removeChangeListener (this);
    processor->getBuiltIns().getLive().removeChangeListener (this);
    processor->removeListener (this);
}

// Changes visibility and nothing else; the positions come from the next resized, which places the
// preset controls when the selector is visible.
void AP_Layout::showPresetControls()
{
    for (juce::Component* c : { static_cast<juce::Component*> (presetSelector.get()), static_cast<juce::Component*> (&nextButton),
                                static_cast<juce::Component*> (&previousButton), static_cast<juce::Component*> (&browseButton),
                                static_cast<juce::Component*> (&saveButton), static_cast<juce::Component*> (&favouritesButton) })
        c->setVisible (true);
}

void AP_Layout::resized()
{
    const auto w = getWidth();
    constexpr int y = 4, size = 18;

    // Works out as the width less 22. At width 808 the menu sits at 786, the CPU meter at 732 and
    // a visible metronome at 598, with gaps of 4 between them.
    menuButton.setBounds ((int) ((int) (w - 4.0) - 18.0), y, size, size);
    menuButton.setVisible (true);
    menuButton.toFront (false);

    cpuMonitor->setBounds (menuButton.getX() - 54, y, 50, size);
    // The left edge of what is placed on the right so far; it moves left as more is added.
    auto r = cpuMonitor->getX();

    if (metronome.isVisible())
    {
        metronome.setBounds (r - 134, y, 130, size);
        r = metronome.getX();
    }

    auto left = sideMargin;
    juce::PluginDescription description;
    processor->fillInPluginDescription (description);
    // Enabled and Live get their places only for an effect inside a host. Then the preset controls
    // start at 44; for an instrument or the standalone wrapper they start at the side margin, 4.
    if (! description.isInstrument && processor->wrapperType != juce::AudioProcessor::wrapperType_Standalone)
    {
        enabledButton->setBounds (4, y, size, size);
        liveButton->setBounds (22, y, size, size);
        left = liveButton->getRight() + 4;
    }

    if (presetSelector->isVisible())
    {
        // Each control is placed from the right edge of the one before. Starting at 44, the
        // selector spans 62 to 162, next ends at 180, and save follows at 184 after a gap of 4.
        previousButton.setBounds (left, y, size, size);
        presetSelector->setBounds (previousButton.getRight(), y, 100, size);
        nextButton.setBounds (presetSelector->getRight(), y, size, size);
        saveButton.setVisible (true);
        saveButton.setBounds (nextButton.getRight() + 4, y, size, size);
        browseButton.setBounds (saveButton.getRight(), y, size, size);
        favouritesButton.setBounds (browseButton.getRight(), y, size, size);
    }

    // Debug mode may have come on since the last layout. Adding a button that is already a child
    // does no harm, and the panel is laid out again explicitly because its own size need not have
    // changed.
    if (sharedData.debugEnabled)
    {
        addAndMakeVisible (debugButton);
        debugButton.setBounds (r - 35, y, 35, size);
        if (content != nullptr)
            content->resized();
    }

    // The star's toggle state is the one source for whether the strip shows.
    quickLaunch->setVisible (favouritesButton.getToggleState());
    if (quickLaunch->isVisible())
        quickLaunch->setBounds (sideMargin, 25, (int) (w - 8.0), 35);

    notificationScreen->setBounds (getLocalBounds());

    if (content == nullptr)
        return;

    // The panel starts at 26 without the strip and at 64 with it (25 + 35 + 4), so switching the
    // star on makes the surface 38 units taller.
    const auto contentY = quickLaunch->isVisible() ? quickLaunch->getBottom() + 4 : topMargin;
    content->setTopLeftPosition (sideMargin, contentY);

    // The surface takes its size from the panel: 800 by 600 without the strip gives 808 by 634, as
    // the panel then ends at 626. Any other size set from outside is replaced by this one.
    const auto wantedWidth = content->getWidth() + 2 * sideMargin, wantedHeight = content->getBottom() + 8;
    if ((float) getHeight() == (float) wantedHeight && (float) getWidth() == (float) wantedWidth)
        return;

    // Calls resized again through the size change. That pass finds the wanted size in place and
    // returns above, which ends the recursion.
    setBounds (getX(), getY(), wantedWidth, wantedHeight);
}

// The icons are copies in the theme's colours: a theme applied after the surface was built (the
// editor restores the stored one just after) would otherwise leave them in the old colours.
void AP_Layout::lookAndFeelChanged()
{
    ColourShiftingComponent::lookAndFeelChanged();
    copyIcons();
}

// The star is left out because its yellow is fixed and does not follow the theme.
void AP_Layout::copyIcons()
{
    setIconImages (saveButton, IconId::save);
    setIconImages (menuButton, IconId::menu);
    setIconImages (browseButton, IconId::browse);
}

// Lets the surface follow a panel or strip that changes its own size. The moves resized makes
// itself also arrive here; the nested pass sets the same bounds again, which sends no further
// message, so it settles.
void AP_Layout::childBoundsChanged (juce::Component* child)
{
    if (child != nullptr && (child == content.get() || child == quickLaunch.get()))
        resized();
}

// Centre c is in the parent's coordinates, d in screen coordinates. For a surface of 808 by 634 at
// its parent's origin c is (404, 317); with its middle at (1000, 500) on the screen and the
// monitor's at (960, 540), d is (-40, 40).
AP_Layout::Centres AP_Layout::findCentres() const
{
    const auto c = centreOf (getBounds());
    const auto m = centreOf (monitorAreaOf (*this));
    const auto s = localPointToGlobal (juce::Point<int> (getWidth() / 2, getHeight() / 2)).toFloat();
    return { c, m - s };
}

// Puts the centres into a cache key, so moving the window, which changes d, gives a different key
// and a fresh drawing.
void AP_Layout::addCentres (LayerCache::Key& key, const Centres& centres)
{
    key.insert (key.end(), { centres.c.x, centres.c.y, centres.d.x, centres.d.y });
}

void AP_Layout::paint (juce::Graphics& g)
{
    updateColours();
    const auto base = findColour (baseBackgroundColourId);
    const auto inner = findColour (panelBackgroundColourId);
    const auto centres = findCentres();

    // The key has to hold whatever the drawing below depends on, apart from the size, which is
    // passed separately. A colour added to the drawing but not to the key would leave an outdated
    // layer on the screen.
    LayerCache::Key key;
    LayerCache::addColour (key, base);
    LayerCache::addColour (key, inner);
    addCentres (key, centres);
    backgroundCache.draw (g, getWidth(), getHeight(), std::move (key), base.isOpaque(), [&] (juce::Graphics& layer)
    {
        layer.fillAll (base);

        // The hue shift grows with the width: 808 units turn it by about 0.054 of the colour
        // circle.
        const auto edge = inner.withMultipliedBrightness (0.75f).withRotatedHue ((float) getWidth() / 15000.0f);
        const auto [c, d] = centres;
        // Radial, centred at c + d, with a radius equal to the length of c because the second
        // point is d. Brightness falls from the panel colour's own to about 0.9 of it at 66 %
        // (0.75 times 1.2) and 0.75 at the rim.
        juce::ColourGradient gradient (inner, c + d, edge, d, true);
        gradient.addColour (0.66, edge.withMultipliedBrightness (1.2f));
        layer.setGradientFill (gradient);
        layer.fillAll();
    });
}

// With Enabled off the cover is about 35 % opaque in Live mode (0x59 of 255) and about 75 %
// otherwise (0xBF).
juce::uint8 AP_Layout::getDimmingAlpha() const
{
    if (enabledButton->getOrCreateParam()->getValue() != 0.0f)
        return 0;
    return liveButton->getOrCreateParam()->getValue() != 0.0f ? (juce::uint8) 0x59 : (juce::uint8) 0xBF;
}

void AP_Layout::paintOverChildren (juce::Graphics& g)
{
    // The theme pop-up sits over the panel: neither the switched-off cover nor the glow dims it.
    for (auto* child : getChildren())
        if (child->isVisible() && dynamic_cast<ColourShifter*> (child) != nullptr)
            g.excludeClipRegion (child->getBounds());

    const auto base = findColour (baseBackgroundColourId);

    if (const auto alpha = getDimmingAlpha(); alpha != 0)
    {
        // Everything below the bar, which stays readable.
        const auto m = juce::jmin (getHeight(), getHeight() - barHeight);
        // At height 634 m is 610, so the cover runs from y 24 down to the bottom edge.
        g.setColour (base.withAlpha (alpha));
        g.fillRect (0, getHeight() - m, getWidth(), m);
    }

    const auto centres = findCentres();
    const auto edgeTone = surfaceEdgeTone (*this);
    LayerCache::Key key;
    LayerCache::addColour (key, base);
    LayerCache::addColour (key, edgeTone);
    addCentres (key, centres);
    // Passed as not opaque, since this layer lies over the child components and they must show
    // through.
    glowCache.draw (g, getWidth(), getHeight(), std::move (key), false, [&] (juce::Graphics& layer)
    {
        const auto [c, d] = centres;
        const auto p1 = c + d * 0.5f;
        // Centred halfway between the surface's centre and the monitor's, from white at about 10 %
        // through full transparency at 30 % to the edge tone, again with the length of c as
        // radius.
        juce::ColourGradient glow (juce::Colours::white.withAlpha ((juce::uint8) 0x1A), p1, edgeTone, p1 + c, true);
        glow.addColour (0.3, base.withRotatedHue (0.25f).withAlpha ((juce::uint8) 0));
        layer.setGradientFill (glow);
        layer.fillAll();
    });
}

// The star is not handled here: its onClick does the layout.
void AP_Layout::buttonClicked (juce::Button* button)
{
    if (button == &menuButton)
    {
        showMainMenu();
    }
    else if (button == &saveButton)
    {
        PageOpeners::openSavePanel (pageContext, *this);
        resized();
    }
    else if (button == &browseButton)
    {
        PageOpeners::openPresetBrowser (pageContext, *this);
    }
    else if (button == &nextButton)
    {
        processor->getPresetStepper().loadNextPreset();
    }
    else if (button == &previousButton)
    {
        processor->getPresetStepper().loadPreviousPreset();
    }
}

//==============================================================================
juce::PopupMenu AP_Layout::createMainMenu() const
{
    juce::PopupMenu menu;
    auto* sheet = defaultStyleSheet();

    // The id is the same with or without an icon, so the choice is handled alike when no style
    // sheet is installed.
    const auto addIconItem = [&] (int id, const juce::String& text, const juce::String& title, int icon)
    {
        if (auto* image = sheet != nullptr ? sheet->icons[icon] : nullptr)
            menu.addCustomItem (id, std::make_unique<CustomMenuItem> (*image, text, false), nullptr, title);
        else
            menu.addItem (id, text);
    };

    addIconItem (accountItem, "My Account", "Account", IconId::profile);
    // The audio and MIDI entry is left out inside a plug-in host, which runs the devices itself.
    if (processor->wrapperType == juce::AudioProcessor::wrapperType_Standalone
        || processor->wrapperType == juce::AudioProcessor::wrapperType_Undefined)
        addIconItem (audioMidiItem, "Audio & Midi", "Audio & Midi", IconId::audioMidi);
    addIconItem (coloursItem, "Change Colors", "Change Colors", IconId::colours);
    addIconItem (automationItem, "Automation", "Automation", IconId::automation);
    addIconItem (updatesItem, "Get Updates", "Get Updates", IconId::download);

    if (sharedData.account.isAdminUser())
    {
        juce::PopupMenu admin;
        auto colour = findColour (foregroundColourId);
        for (auto [id, text] : { std::pair { showDebugItem, "Show Debug" }, std::pair { refreshCurrentPresetItem, "Refresh Current Preset" },
                                 std::pair { refreshAllPresetsItem, "Refresh All Presets" },
                                 std::pair { downloadAllPackPresetsItem, "Download All Pack Presets" },
                                 std::pair { exportCurrentItem, "Export Current" }, std::pair { exportAllPacksItem, "Export All Packs" } })
        {
            // Each entry is turned 0.02 further round the colour circle than the one before, so
            // the sixth is 0.1 away from the first.
            admin.addColouredItem (id, text, colour, true, false);
            colour = colour.withRotatedHue (0.02f);
        }

        std::unique_ptr<juce::Drawable> icon;
        // The submenu takes ownership of its icon, so it gets a copy and the style sheet keeps its
        // own.
        if (auto* image = sheet != nullptr ? sheet->icons[IconId::admin] : nullptr)
            icon = image->createCopy();
        menu.addSubMenu ("Admin", admin, true, std::move (icon));
    }

    return menu;
}

void AP_Layout::showMainMenu()
{
    // Built afresh for each opening, so a changed user or theme shows the next time. The choice
    // arrives later, hence a safe pointer that turns null if the surface is deleted meanwhile.
    createMainMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&menuButton),
                                    [safe = juce::Component::SafePointer<AP_Layout> (this)] (int result)
                                    { showMainMenuResult (result, safe.getComponent()); });
}

void AP_Layout::showMainMenuResult (int result, AP_Layout* surface)
{
    // The editor may have closed while the menu was open.
    if (surface == nullptr)
        return;

    switch (result)
    {
        case accountItem: surface->openAccountScreen(); break;
        case coloursItem: surface->openColourPopup(); break;
        case automationItem: surface->openAutomationPage(); break;
        case updatesItem: surface->showUpdaterScreen(); break;
        case showDebugItem: surface->openDebugPage(); break;
        case refreshCurrentPresetItem:
        case refreshAllPresetsItem:
        case downloadAllPackPresetsItem:
        case exportCurrentItem:
        case exportAllPacksItem:
            // Relies on these five ids being consecutive and in the order of ScannerMode: 7
            // becomes mode 0 and 11 becomes mode 4. Inserting or reordering an id on one side
            // shifts the modes.
            Preset_Scanner::start (surface->pageContext.presets, static_cast<ScannerMode> (result - refreshCurrentPresetItem));
            break;
        default: break;
    }
}

void AP_Layout::openAccountScreen()
{
    PageOpeners::openAccount (pageContext, *this);
}

void AP_Layout::showUpdaterScreen()
{
    showUpdaterWindow (sharedData, pageContext.online, this);
}

void AP_Layout::openAutomationPage()
{
    auto* control = new AutomationControl();
    control->setProcessor (processor);
    control->drawBackground = false;
    openPageFor (processor, "Automation", control, this);
}

void AP_Layout::openDebugPage()
{
    // A processor without a debug panel returns null and no page opens. The layout runs in both
    // cases, so the debug button appears if debug mode is on by then.
    if (auto* panel = processor->createDebugComponent())
        openPageFor (processor, "DEBUG", panel, this);
    resized();
}

void AP_Layout::openColourPopup()
{
    // The pop-up removes and deletes itself once it loses the focus.
    auto* popup = new ColourShifter (juce::LookAndFeel::getDefaultLookAndFeel().findColour (lightThemeTestColourId));
    popup->setVisible (true);
    addChildComponent (popup);
    // Centred by half its width of 150: on a surface 808 wide it starts at 329.
    popup->setBounds (getWidth() / 2 - 75, 0, 150, 150);
    // Comes last because a component must be showing to take the focus, and losing that focus is
    // what closes the pop-up.
    popup->grabKeyboardFocus();
}

void AP_Layout::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&)
{
    // May come from the audio thread, where nothing may be posted (it would allocate); the
    // selector and the slots follow the processor themselves.
}

// Serves both Enabled and Live, so the sender does not matter. The repaint is needed because the
// cover's strength is read from the two values while painting.
void AP_Layout::changeListenerCallback (juce::ChangeBroadcaster*)
{
    showLiveModeOnEnabled();
    repaint();
}

void AP_Layout::showLiveModeOnEnabled()
{
    auto& builtIns = processor->getBuiltIns();
    // Starts from Enabled's own look on each call, so its colour comes back when Live is switched
    // off; with Live on, the colour alone is replaced.
    auto look = parameterLookFor (builtIns.getEnabled().getParameterID());
    if (builtIns.getLive().getValue() != 0.0f)
        look.colour = parameterLookFor (builtIns.getLive().getParameterID()).colour;
    enabledButton->setLook (look);
}
