/*
 * Fetches the list of current product versions, compares it with the installed records and offers
 * a button for each product. The constructor sends the request; the web client's change message
 * brings the reply to takeVersionsReply, which stores the list or schedules a retry. The timer
 * sends due retries and repaints, and paint() calls updateRows(), so the buttons follow what lies
 * on disk without a separate download notice. Row, button and child of versionsTree share one
 * index throughout. A click queues the download and, once the file exists, shows it in the file
 * manager instead of running it.
 */
#include "editor/AutoUpdaterUI.h"

#include "frame/SharedProcessData.h"
#include "online/OnlineSession.h"
#include "platform/SharedGlobals.h"
#include "online/AutoUpdater.h"
#include "online/LocalContentFiles.h"
#include "online/OnlineSettings.h"
#include "online/WebPageLauncher.h"
#include "platform/FileRevealer.h"
#include "platform/PathSegments.h"
#include "platform/ProductIdentity.h"
#include "ui_kit/PageWindows.h"
#include "ui_kit/ThemeColourId.h"
#include "parameters/MakeIdentifier.h"

namespace
{
// Used to look up the cached reply, so it must name the same address that requestCurrentVersions
// asks for.
const juce::String versionsPath { "updates/get_all_current_versions/" };

// A version request whose reply never came (the client was stopped, or the reply expired
// unread) counts as failed after this.
constexpr juce::uint32 lostRequestMs = 15000;

const juce::Colour downloadColour { 0xffffa500 };
const juce::Colour installColour { 0xff0000ff };
const juce::Colour installToneColour { 0xff008000 };
const juce::Colour updateColour { 0xff008000 };
const juce::Colour updateToneColour { 0xff9acd32 };
const juce::Colour upToDateToneColour { 0xffd3d3d3 };

// Opens through the product's one page launcher (the plain hyperlink would hand the address to a
// shell on Linux).
class ProductLink : public juce::HyperlinkButton
{
public:
    // No address of its own (an empty one opens nothing): the click goes to the launcher.
    ProductLink (const juce::String& label, const juce::String& path)
        : juce::HyperlinkButton (label, juce::URL())
    {
        // The path is captured by value because the constructor's reference may be gone by the
        // time of a click.
        onClick = [path] { WebPageLauncher::openWebSitePage (path); };
    }
};

// The signed difference survives the wrap of the 32-bit counter: with time = 0xfffffff0 and now =
// 0x10 it is 32, so the time counts as reached. A plain now >= time would say no. It holds for
// times less than about 24 days apart.
bool isDue (juce::uint32 now, juce::uint32 time)
{
    return (juce::int32) (now - time) >= 0;
}

// Installed records are keyed without the "QM " prefix: "QM Filter" is looked up as "Filter",
// passed through makeIdentifier. A name without the prefix is used whole.
juce::String productRecordName (const juce::String& productName)
{
    const auto name = productName.startsWith ("QM ") ? productName.substring (3) : productName;
    return makeIdentifier (name);
}

// Narrowed to float just like the installed version, so that the == in updateRows compares equal
// numbers as equal. A missing property reads as 0.
float availableVersion (const juce::ValueTree& product)
{
    return (float) product["version"];
}
} // namespace

// A ValueTree is a handle to shared data, so records later added to the caller's tree show up here
// too. The listener is registered before the request goes out so that its reply is not missed.
AutoUpdaterUI::AutoUpdaterUI (AutoUpdater* updaterToKeep, juce::ValueTree installedProducts, OnlineSession& online)
    : updater (updaterToKeep),
      installedTree (std::move (installedProducts)),
      webClient (online.getClient())
{
    webClient.addChangeListener (this);
    deleteOldInstallers();
    requestVersions();

    setSize (panelWidth, panelHeight);
    startTimer (timerIntervalMs);
}

AutoUpdaterUI::~AutoUpdaterUI()
{
    stopTimer();
    webClient.removeChangeListener (this);
    for (auto* button : actionButtons)
        button->removeListener (this);
}

//==============================================================================
void AutoUpdaterUI::deleteOldInstallers()
{
    // Symbolic links to folders are not followed: only what lies in the folder itself goes.
    const auto now = juce::Time::getCurrentTime();
    for (const auto& entry : juce::RangedDirectoryIterator (updatesFolder, true, "*.pkg;*.exe", juce::File::findFiles,
                                                            juce::File::FollowSymlinks::no))
    {
        // Milliseconds to days: 172800000 ms is 172800 s, or 2 days. A file dated in the future
        // has a negative age and stays.
        const auto ageDays = (double) (now - entry.getModificationTime()).inMilliseconds() * 0.001 / 86400.0;
        if (ageDays > maximumInstallerAgeDays)
            entry.getFile().deleteFile();
    }
}

bool AutoUpdaterUI::hasService()
{
    return OnlineSettings::get().apiBaseAddress.isNotEmpty();
}

void AutoUpdaterUI::requestVersions()
{
    // Without a service there is nobody to ask: the page says so instead of waiting.
    if (! hasService())
        return;

    // The requester tag is also the key for fetching the reply. The pending flag keeps the timer
    // from sending a second request meanwhile.
    webClient.requestCurrentVersions (requester);
    requestPending = true;
    requestSentAt = juce::Time::getMillisecondCounter();
}

void AutoUpdaterUI::takeVersionsReply (const ApiReply& reply)
{
    // Removed first, so that a later change message from the client does not deliver the same
    // reply again.
    webClient.removeReply (reply);
    requestPending = false;

    if (reply.tree.getNumChildren() > 0)
    {
        versionsTree = reply.tree;
        repaint();
        return;
    }

    // An empty list counts as a failure. The current delay is used before it is doubled, so a
    // delay of d gives waits of d, 2d, 4d and so on up to the maximum.
    nextRequestAt = juce::Time::getMillisecondCounter() + (juce::uint32) retryDelayMs;
    retryDelayMs = juce::jmin (retryDelayMs * 2, maximumRetryDelayMs);
}

int AutoUpdaterUI::getMillisecondsUntilNextRequest() const
{
    if (requestPending || versionsTree.getNumChildren() > 0)
        return 0;
    // With the next request at 5000, a counter of 3200 gives 1800 and one of 5600 gives -600,
    // clamped to 0. Zero therefore also means pending, already due or list received.
    return juce::jmax (0, (int) (juce::int32) (nextRequestAt - juce::Time::getMillisecondCounter()));
}

void AutoUpdaterUI::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // An expired reply may go here before it is read; the request then stays pending until
    // timerCallback gives it up as lost.
    webClient.purgeOldReplies();

    // Only the version list counts: a finished download announces itself through the same client.
    const auto reply = webClient.getCachedReply (API_Adaptor::getApiAddress (versionsPath), requester);
    if (! reply.url.isEmpty())
        takeVersionsReply (reply);
}

void AutoUpdaterUI::timerCallback()
{
    if (versionsTree.getNumChildren() == 0)
    {
        const auto now = juce::Time::getMillisecondCounter();
        const bool clientIdle = ! webClient.isWorking() && webClient.getNumWaitingRequests() == 0;

        // A request sent at 1000 is lost from 16001 on, but only if the client is idle, since a
        // busy one may still deliver. Setting the next time to now lets the check below resend in
        // this same tick, without lengthening the retry delay.
        if (requestPending && clientIdle && now - requestSentAt > lostRequestMs)
        {
            requestPending = false;
            nextRequestAt = now;
        }

        if (! requestPending && clientIdle && isDue (now, nextRequestAt))
            requestVersions();
    }
    repaint();
}

//==============================================================================
bool AutoUpdaterUI::isProductInstalled (const juce::String& productName) const
{
    return installedTree.getChildWithName (productRecordName (productName)).isValid();
}

float AutoUpdaterUI::getInstalledVersion (const juce::String& productName) const
{
    const auto record = installedTree.getChildWithName (productRecordName (productName));
    // No record gives 0, the same as a record without a version; isProductInstalled tells the two
    // apart.
    return record.isValid() ? (float) record.getProperty ("version", 0.0) : 0.0f;
}

juce::File AutoUpdaterUI::getInstallerFileForUrl (const juce::String& address)
{
    const auto url = urlFromText (address);
    // Decoded to bytes first: only UTF-8 becomes a name.
    bool decoded = false;
    // Decoding comes before the split, so "files/My%20Filter.exe" yields "My Filter.exe". The
    // callers test for an empty File, which stands for an address without a usable name.
    const auto path = PathSegments::percentDecoded (url.getSubPath (false), true, decoded);
    const auto name = path.fromLastOccurrenceOf ("/", false, false);
    if (! decoded || name.isEmpty())
        return {};

    // A backslash or ".." in the name would leave the folder: only a direct child will do.
    const auto file = confinedChildFile (updatesFolder, name);
    if (file == juce::File() || file.getParentDirectory() != updatesFolder)
        return {};

    // Only an empty folder is removed (never anything recursively).
    if (file.isDirectory() && ! file.deleteFile())
        return {};
    return file;
}

juce::String AutoUpdaterUI::getProductPagePath (const juce::String& productName)
{
    // Keeps the whole product name, unlike productRecordName, which drops the prefix.
    return "products/" + makeIdentifier (productName);
}

//==============================================================================
juce::Rectangle<int> AutoUpdaterUI::cellBounds (int column, int row) const
{
    // Four equal columns between 20-pixel margins: at a width of 440 each is 100, so column 1
    // starts at 120 and is 98 wide, leaving a 2-pixel gap.
    const auto c = (float) (getWidth() - 40) * 0.25f;
    return { (int) ((float) column * c + 20.0f), rowTop + rowPitch * row, (int) c - 2, rowHeight };
}

void AutoUpdaterUI::makeRowControls (int row, const juce::ValueTree& product)
{
    const auto name = product["product"].toString();
    const auto pagePath = getProductPagePath (name);

    // Link and button are appended, so this must be called in row order for their indexes to equal
    // the row.
    auto* link = linkButtons.add (new ProductLink (name, pagePath));
    link->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    link->setTooltip (OnlineSettings::get().webSiteAddress + pagePath);
    link->setBounds (cellBounds (0, row));
    addAndMakeVisible (link);

    auto* button = actionButtons.add (new juce::TextButton ("Download"));
    button->setColour (juce::TextButton::buttonColourId, downloadColour);
    button->setToggleState (true, juce::dontSendNotification);
    button->setConnectedEdges (juce::Button::ConnectedOnLeft);
    button->addListener (this);
    addAndMakeVisible (button);
}

// Runs on each paint: controls are created once, when the row index reaches the number of buttons,
// and afterwards only relabelled. The file check is repeated each time, which is how a finished
// download turns "Get Update" into "Install".
void AutoUpdaterUI::updateRows()
{
    for (int j = 0; j < versionsTree.getNumChildren(); ++j)
    {
        const auto product = versionsTree.getChild (j);
        if (j == actionButtons.size())
            makeRowControls (j, product);

        const auto name = product["product"].toString();
        const auto installer = getInstallerFileForUrl (product["download"].toString());
        const bool haveInstaller = installer != juce::File() && installer.existsAsFile();
        const auto installed = getInstalledVersion (name);
        const auto available = availableVersion (product);
        auto& button = *actionButtons[j];

        if (isProductInstalled (name))
        {
            // With 1.2 installed and 1.3 available, the file on disk decides between installing
            // and fetching.
            if (available > installed && haveInstaller)
            {
                button.setButtonText ("Install");
                button.setColour (juce::TextButton::buttonColourId, installColour);
                button.setColour (juce::TextButton::textColourOffId, findColour (accentColourId));
                button.setColour (panelToneColourId, installToneColour);
                button.setToggleState (true, juce::dontSendNotification);
            }
            else if (available > installed)
            {
                button.setButtonText ("Get Update");
                button.setColour (juce::TextButton::buttonColourId, updateColour);
                button.setColour (panelToneColourId, updateToneColour);
                button.setToggleState (true, juce::dontSendNotification);
            }
            else if (available == installed)
            {
                button.setButtonText ("Up To Date");
                // Nothing is left to fetch at equal versions, so the button is disabled and a
                // leftover installer is deleted.
                button.setEnabled (false);
                button.setColour (panelToneColourId, upToDateToneColour);
                if (haveInstaller)
                    installer.deleteFile();
            }
            // An installed version above the available one leaves the button as it is.
        }
        else if (haveInstaller)
        {
            button.setButtonText ("Install");
            button.setColour (juce::TextButton::textColourOffId, findColour (accentColourId));
        }
        else
        {
            button.setButtonText ("Download");
        }

        button.setBounds (cellBounds (3, j));
    }

    // The page only grows to fit its rows; a height that is already sufficient is kept.
    const auto needed = rowTop + rowPitch * versionsTree.getNumChildren() + bottomSpace;
    if (needed > getHeight())
        setSize (getWidth(), needed);
}

void AutoUpdaterUI::paint (juce::Graphics& g)
{
    updateColours();
    // Done before the drawing because it may add rows' controls and enlarge the page.
    updateRows();

    const auto text = findColour (foregroundColourId);
    const auto rows = versionsTree.getNumChildren();

    if (rows == 0)
    {
        // Cycles through one to four dots each second: 620 / 250 is 2, so three dots are drawn.
        // The timer's repaints move it along.
        const auto dots = juce::String::repeatedString (".", (int) (juce::Time::getApproximateMillisecondCounter() % 1000) / 250 + 1);
        g.setColour (text);
        g.setFont (juce::Font (15.0f));
        g.drawText (hasService() ? dots + " Checking Online " + dots : noServiceText, getLocalBounds(), juce::Justification::centred);
    }

    const auto c = (float) (getWidth() - 40) * 0.25f;
    g.setColour (text);
    g.setFont (juce::Font (12.0f, juce::Font::italic));
    const auto cw = (int) c;
    g.drawText ("Software", 20, 10, cw, 20, juce::Justification::centred);
    g.drawText ("Installed", (int) (c + 20.0f), 10, cw, 20, juce::Justification::centred);
    g.drawText ("Available", (int) (2.0f * c + 20.0f), 10, cw, 20, juce::Justification::centred);

    g.setFont (juce::Font (15.0f));
    const auto cellColour = findColour (backgroundVariantColourId).withAlpha ((juce::uint8) 230);
    for (int j = 0; j < rows; ++j)
    {
        const auto product = versionsTree.getChild (j);
        const auto name = product["product"].toString();
        const auto k = cellColour.withRotatedHue (0.02f * (float) j);

        g.setColour (k);
        for (int column = 0; column < 3; ++column)
            g.fillRoundedRectangle (cellBounds (column, j).toFloat(), 3.0f);

        g.setColour (text);
        // Two decimals are for display only; versions that differ in the third look alike here but
        // still compare as different in updateRows.
        g.drawText (juce::String (getInstalledVersion (name), 2), cellBounds (1, j), juce::Justification::centred);
        g.drawText (juce::String (availableVersion (product), 2), cellBounds (2, j), juce::Justification::centred);
    }
}

//==============================================================================
void AutoUpdaterUI::buttonClicked (juce::Button* clicked)
{
    // The button's position is its row in versionsTree; a button that is not in the array gives -1
    // and is ignored.
    const auto index = actionButtons.indexOf (dynamic_cast<juce::TextButton*> (clicked));
    if (index < 0)
        return;

    const auto link = versionsTree.getChild (index)["download"].toString();
    const auto installer = getInstallerFileForUrl (link);
    webClient.queueDownload (urlFromText (link), installer.getFullPathName(), requester);
    if (installer != juce::File() && installer.existsAsFile())
        showInstaller (index, installer);
}

void AutoUpdaterUI::showInstaller (int row, const juce::File& installer)
{
    // Nothing downloaded is ever run, and this plug-in's module stays where the host found it.
    const auto product = versionsTree.getChild (row)["product"].toString();
    // The product's web page is tried only if the file manager could not show the file. Either
    // success hides the page, and the error mail goes out only when both fail.
    if (plovix::platform::revealInFileManager (installer) || WebPageLauncher::openWebSitePage (getProductPagePath (product)))
    {
        setVisible (false);
        return;
    }
    sendErrorEmail (webClient, "ERROR", "Could not run installer");
}

//==============================================================================
void showUpdaterWindow (AutoUpdater* updater, juce::ValueTree installedProducts, OnlineSession& online,
                        juce::Component* openedFrom)
{
    openPageFor (nullptr, ProductIdentity::maker() + " Plugins", new AutoUpdaterUI (updater, std::move (installedProducts), online),
                 openedFrom);
}

void showUpdaterWindow (SharedProcessData& sharedData, OnlineSession& online, juce::Component* openedFrom)
{
    // Created on first use and owned by the shared data, so the updater outlasts this page and
    // later pages get the same one.
    if (sharedData.autoUpdater == nullptr)
        sharedData.autoUpdater = std::make_unique<AutoUpdater>();
    showUpdaterWindow (sharedData.autoUpdater.get(), sharedData.account.userData, online, openedFrom);
}
