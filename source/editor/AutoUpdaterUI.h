#pragma once

#include <JuceHeader.h>

#include "online/API_Adaptor.h"
#include "ui_kit/ColourShiftingComponent.h"

#include <atomic>

class AutoUpdater;
class OnlineSession;
class SharedProcessData;

// The "Get Updates" page: every product of the maker that the web service lists, with the version
// installed here (from the products' records in the user data) and the one available, a link to
// the product's page and a button per row to download its installer into updatesFolder and then
// show it. Installers are never run here: "Install" shows the file in the file manager, or the
// product's page when that cannot be done. Installers older than three days are deleted when the
// panel opens. Message thread.
class AutoUpdaterUI : public ColourShiftingComponent,
                      public juce::Button::Listener,
                      public juce::DeletedAtShutdown,
                      public juce::ChangeListener,
                      public juce::Timer
{
public:
    // The updater is kept, never called. installedProducts is the shared user data. The page asks
    // the instance's client, under a requester of its own.
    AutoUpdaterUI (AutoUpdater* updater, juce::ValueTree installedProducts, OnlineSession& online);
    ~AutoUpdaterUI() override;

    // Draws the waiting text or the table; brings the rows' buttons up to date first.
    void paint (juce::Graphics&) override;
    void buttonClicked (juce::Button*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;

    // Makes the link and button of every row that has none yet, sets each button from the two
    // versions and the installer on disk, and grows the panel to hold every row.
    void updateRows();

    // A product's record in the user data is named after the product without its "QM " prefix,
    // reduced to a-z A-Z 0-9 _.
    bool isProductInstalled (const juce::String& productName) const;
    // The record's "version", 0 when there is no record or no version.
    float getInstalledVersion (const juce::String& productName) const;

    // updatesFolder / the legal file name of the address's last path segment (unescaped). No file
    // for an address without one, or one naming "." or "..". An empty folder in the way is removed;
    // a folder with contents is left alone and gives no file.
    static juce::File getInstallerFileForUrl (const juce::String& address);

    // "products/" + the product name reduced to a-z A-Z 0-9 _, below the web site address.
    static juce::String getProductPagePath (const juce::String& productName);

    AutoUpdater* getUpdater() const noexcept { return updater; }
    const juce::ValueTree& getVersionsTree() const noexcept { return versionsTree; }
    juce::TextButton* getActionButton (int row) const { return actionButtons[row]; }
    juce::HyperlinkButton* getLinkButton (int row) const { return linkButtons[row]; }
    API_Adaptor& getWebClient() noexcept { return webClient; }
    // The page's requester on that client: its replies come under it.
    int getRequester() const noexcept { return requester; }

    // False with no service address configured: the page then shows noServiceText and asks nothing.
    static bool hasService();
    static constexpr const char* noServiceText = "No update service is configured";

    // True while a version request has been sent and its reply has not been read.
    bool isRequestPending() const noexcept { return requestPending; }
    // How long, from now, until the version list is asked for again (0 when due or not waiting).
    int getMillisecondsUntilNextRequest() const;

    static constexpr int panelWidth = 500, panelHeight = 550;
    static constexpr int rowTop = 34, rowPitch = 22, rowHeight = 20, bottomSpace = 45;
    static constexpr int timerIntervalMs = 66;
    static constexpr double maximumInstallerAgeDays = 3.0;

    // An empty or failed version list is asked for again after this, doubling up to a minute.
    static inline std::atomic<int> minimumRetryDelayMs { 5000 };
    static constexpr int maximumRetryDelayMs = 60000;

private:
    void requestVersions();
    void takeVersionsReply (const ApiReply&);
    void deleteOldInstallers();
    void showInstaller (int row, const juce::File& installer);
    void makeRowControls (int row, const juce::ValueTree& product);
    juce::Rectangle<int> cellBounds (int column, int row) const;

    AutoUpdater* const updater;
    juce::ValueTree installedTree;
    juce::ValueTree versionsTree;
    juce::OwnedArray<juce::HyperlinkButton> linkButtons;
    juce::OwnedArray<juce::TextButton> actionButtons;
    API_Adaptor& webClient;
    const int requester = API_Adaptor::newRequester();

    bool requestPending = false;
    juce::uint32 requestSentAt = 0, nextRequestAt = 0;
    int retryDelayMs = minimumRetryDelayMs.load();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoUpdaterUI)
};

// Opens the updates page: a new AutoUpdaterUI in a SettingsWindow "Quillmoor Software Plugins" on
// a new Screen, which owns it; it closes with the plug-in editor holding openedFrom, if any.
void showUpdaterWindow (AutoUpdater* updater, juce::ValueTree installedProducts, OnlineSession& online,
                        juce::Component* openedFrom = nullptr);

// The same for the process's shared data: its updater (made once when it has none) and its user
// data. What the main menu's "Get Updates" calls.
void showUpdaterWindow (SharedProcessData& sharedData, OnlineSession& online, juce::Component* openedFrom = nullptr);
