#pragma once

#include <JuceHeader.h>

#include "editor/EditorContext.h"
#include "editor/MetronomeWidget.h"
#include "ui_kit/ColourShiftingComponent.h"
#include "ui_kit/LayerCache.h"

#include <memory>

class CPU_Monitor;
class InternalPlugin;
class SharedProcessData;
class NotificationScreen;
class PresetQuickLaunch;
class PresetsComboBox;
class QM_Button;

// The design surface inside the editor window: the product panel under a top bar (Enabled and Live,
// preset stepping, selector, save, browse and favourites on the left; CPU meter, the hidden
// metronome and the menu on the right), with the favourites strip between bar and panel while the
// star is on. It sizes itself to the panel plus its margins and always works in design units; the
// editor scales it. Its background and glow are centred on the monitor's centre, so it must be
// repainted after every move of the window. While the processor is disabled the panel is dimmed.
// Message thread, except audioProcessorChanged.
class AP_Layout : public ColourShiftingComponent,
                  public juce::Button::Listener,
                  public juce::ComboBox::Listener,
                  public juce::AudioProcessorListener,
                  public juce::ChangeListener
{
public:
    // Margins around the panel: 4 on the sides and below, the 26-unit bar above (plus 4).
    static constexpr int sideMargin = 4, topMargin = 26, barHeight = 24;

    // Takes ownership of the content. The processor must be an InternalPlugin; the context is its
    // editor's, handed on to every page opened from here.
    AP_Layout (juce::Component* content, juce::AudioPluginInstance* processor, const EditorContext& context);
    ~AP_Layout() override;

    void showPresetControls();

    void resized() override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void childBoundsChanged (juce::Component* child) override;
    void lookAndFeelChanged() override;

    // Menu button: the main menu; save and browse: their pages; "<" and ">": the preset before or
    // after the current one.
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override {}
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    // Main menu item ids; 6 .. 11 are in the staff sub-menu "Admin".
    enum MainMenuId
    {
        accountItem = 1,
        audioMidiItem,
        coloursItem,
        automationItem,
        updatesItem,
        showDebugItem,
        refreshCurrentPresetItem,
        refreshAllPresetsItem,
        downloadAllPackPresetsItem,
        exportCurrentItem,
        exportAllPacksItem
    };

    // The main menu for this processor and the signed-in user. The staff sub-menu only follows the
    // local staff list: the web service decides what a staff request may do.
    juce::PopupMenu createMainMenu() const;
    // Shows the main menu at the menu button; its choice reaches showMainMenuResult while the
    // surface still exists.
    void showMainMenu();
    // Acts on a main-menu choice; 0 (dismissed), unknown ids and a null surface do nothing.
    static void showMainMenuResult (int result, AP_Layout* surface);

    // Pages over the whole display, each in a page window on a cover of its own, owning itself;
    // opening one twice gives two.
    void openAccountScreen();
    void showUpdaterScreen();
    void openAutomationPage();
    // The processor's debug panel, when it has one; debug mode and its button either way.
    void openDebugPage();
    // The theme pop-up at the top centre of the surface, with the focus; it goes when that leaves.
    void openColourPopup();

    // The alpha of the cover over the panel: none while the processor is enabled.
    juce::uint8 getDimmingAlpha() const;

    juce::Component* getContent() const noexcept { return content.get(); }
    InternalPlugin* getProcessor() const noexcept { return processor; }

    // The controls, for the editor and for tests.
    NotificationScreen& getNotificationScreen() const noexcept { return *notificationScreen; }
    const EditorContext& getPageContext() const noexcept { return pageContext; }
    MetronomeWidget& getMetronome() noexcept { return metronome; }
    CPU_Monitor& getCpuMonitor() const noexcept { return *cpuMonitor; }
    QM_Button& getEnabledButton() const noexcept { return *enabledButton; }
    QM_Button& getLiveButton() const noexcept { return *liveButton; }
    PresetQuickLaunch& getQuickLaunch() const noexcept { return *quickLaunch; }
    juce::DrawableButton& getFavouritesButton() noexcept { return favouritesButton; }
    PresetsComboBox& getPresetSelector() const noexcept { return *presetSelector; }
    juce::TextButton& getNextButton() noexcept { return nextButton; }
    juce::TextButton& getPreviousButton() noexcept { return previousButton; }
    juce::DrawableButton& getMenuButton() noexcept { return menuButton; }
    juce::DrawableButton& getSaveButton() noexcept { return saveButton; }
    juce::DrawableButton& getBrowseButton() noexcept { return browseButton; }
    juce::TextButton& getDebugButton() noexcept { return debugButton; }
    // The kept background and glow, for tests.
    LayerCache& getBackgroundCache() noexcept { return backgroundCache; }
    LayerCache& getGlowCache() noexcept { return glowCache; }

private:
    // The centres the background and glow are placed by: the surface's centre in its parent (C)
    // and the offset from its centre on the screen to its monitor's centre (D).
    struct Centres
    {
        juce::Point<float> c, d;
    };
    Centres findCentres() const;
    static void addCentres (LayerCache::Key&, const Centres&);

    // The gradients cost most of a frame when drawn afresh under every repainted graph.
    LayerCache backgroundCache, glowCache;

    void copyIcons();
    // In live mode Enabled follows the user's gestures, and its button takes Live's colour.
    void showLiveModeOnEnabled();

    std::unique_ptr<juce::Component> content;
    std::unique_ptr<NotificationScreen> notificationScreen;
    MetronomeWidget metronome;
    std::unique_ptr<CPU_Monitor> cpuMonitor;
    std::unique_ptr<QM_Button> enabledButton;
    std::unique_ptr<QM_Button> liveButton;
    std::unique_ptr<PresetQuickLaunch> quickLaunch;
    juce::DrawableButton favouritesButton { "favorites", juce::DrawableButton::ImageFitted };
    InternalPlugin* processor;
    SharedProcessData& sharedData;
    // The editor's context: what every page opened from here is handed.
    const EditorContext pageContext;
    std::unique_ptr<PresetsComboBox> presetSelector;
    juce::TextButton nextButton, previousButton;
    juce::DrawableButton menuButton { "menu", juce::DrawableButton::ImageFitted };
    juce::DrawableButton saveButton { "save program", juce::DrawableButton::ImageFitted };
    juce::DrawableButton browseButton { "browse presets", juce::DrawableButton::ImageFitted };
    juce::TextButton debugButton { "DEBUG" };
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;

    JUCE_DECLARE_WEAK_REFERENCEABLE (AP_Layout)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AP_Layout)
};
