// The maintenance thread's run: refreshing, re-uploading and downloading presets, and the waits
// that follow the processor's load/save thread and web client. The export is in
// Preset_ScannerExport.cpp.
#include "presets/Preset_Scanner.h"

#include "presets/ContentLibrary.h"
#include "presets/PresetTreeEdit.h"

namespace
{
// Web requests and waits end at once on stop(); this bounds a file copy or archive in progress.
constexpr int stopWaitMs = 30000;
} // namespace

void Preset_Scanner::start (PresetSession& processor, Mode mode)
{
    processor.startPresetScanner (mode);
}

juce::File Preset_Scanner::desktopFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
}

Preset_Scanner::Preset_Scanner (PresetSession& processor, const juce::File& desktop)
    : juce::Thread ("QM Content RESCANNER"), plugin (&processor)
{
    if (! juce::File::isAbsolutePath (desktop.getFullPathName()))
        return;

    logFile = desktop.getChildFile ("broken clip list.txt");
    // The installer folder's name ends in an invisible U+2069, as it always has on staff desktops.
    exportFolder = desktop.getChildFile (juce::String (juce::CharPointer_UTF8 ("pack_installers\xe2\x81\xa9")));

    logFile.deleteFile();
    logFile.create();
}

Preset_Scanner::~Preset_Scanner()
{
    stop();
    stopThread (stopWaitMs);
}

void Preset_Scanner::stop()
{
    signalThreadShouldExit();
    requests.cancel();
    notify();
}

void Preset_Scanner::run()
{
    if (logFile == juce::File())
        return;

    const ScopedThreadConnection scope (requests);

    switch (mode)
    {
        case Mode::refreshLoadedPreset:
            if (auto* p = plugin.get())
            {
                p->getAssetRecords().requestPresetInfo (true);
                p->getAssetRecords().requestSampleBank (true);
            }
            break;
        case Mode::refreshOldPresets: refreshAllPresets(); break;
        case Mode::loadAllPackPresets: downloadAllPackPresets(); break;
        case Mode::exportLoadedPreset:
        {
            juce::String name;
            if (withPlugin ([&] (PresetSession& p) { name = p.getLoadedPreset().getPresetName(); }))
                exportPreset (name);
            break;
        }
        case Mode::exportAllPacks: exportAllPacks(); break;
        default: break;
    }
}

//==============================================================================
bool Preset_Scanner::shouldEnd()
{
    return threadShouldExit() || plugin.get() == nullptr;
}

bool Preset_Scanner::withPlugin (const std::function<void (PresetSession&)>& fn)
{
    if (shouldEnd())
        return false;

    // Gives up as soon as the thread is told to exit, so the processor's destructor on the
    // message thread never waits for a scanner that waits for the message thread.
    const juce::MessageManagerLock messageLock (this);
    if (! messageLock.lockWasGained())
        return false;

    auto* p = plugin.get();
    if (p == nullptr)
        return false;
    fn (*p);
    return true;
}

bool Preset_Scanner::isBusy()
{
    // The processor stops its scanners before it goes, so it is there while the run lasts.
    auto* p = plugin.get();
    return p != nullptr && p->isLoadOrSaveBusy();
}

bool Preset_Scanner::isIdle (const API_Adaptor& client)
{
    return client.getNumWaitingRequests() == 0 && ! client.isWorking() && ! client.isDownloadPending (juce::File());
}

bool Preset_Scanner::poll()
{
    wait (pollMs);
    return ! shouldEnd();
}

bool Preset_Scanner::pollUntil (const std::function<bool()>& condition, int limitMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) limitMs;
    while (! condition())
        if (! poll() || juce::Time::getMillisecondCounter() >= end)
            return false;
    return true;
}

void Preset_Scanner::appendToLog (const juce::String& line)
{
    // Write failures are ignored: the log is a convenience for staff.
    logFile.appendText (line, false, false, nullptr);
}

//==============================================================================
bool Preset_Scanner::loadPresetAndWait (const juce::String& name)
{
    juce::MemoryBlock before;
    withPlugin ([&] (PresetSession& p) { p.getPresetFile (name).loadFileAsData (before); });
    loadAndSettle (name);

    bool loaded = false;
    juce::MemoryBlock after;
    withPlugin ([&] (PresetSession& p) {
        loaded = p.getLoadedPreset().getPresetName() == name;
        p.getPresetFile (name).loadFileAsData (after);
    });

    // A newer file the load asked the service for is filed when it arrives, not loaded: it is
    // read now, so that nothing older is saved over it. (A missing file is loaded once fetched.)
    if (loaded && ! before.isEmpty() && after != before)
    {
        loadAndSettle (name);
        withPlugin ([&] (PresetSession& p) { loaded = p.getLoadedPreset().getPresetName() == name; });
    }
    return loaded;
}

void Preset_Scanner::loadAndSettle (const juce::String& name)
{
    bool accepted = false;
    if (! withPlugin ([&] (PresetSession& p) {
            // The preset loaded already is read from its file again: what the processor holds
            // may be unsaved changes, or a restored session's preset of the same name.
            if (p.getLoadedPreset().getPresetName() == name)
                p.getLoadedPreset().resetPresetTrees();
            p.loadPreset (name);
            accepted = p.getLoadedPreset().getPresetName() == name;
        }))
        return;

    // A load that was taken up may have run to its end before the first look: it has started,
    // and its downloads are still worth waiting for.
    for (int sleeps = 0; ! accepted && ! isBusy(); ++sleeps)
        if (sleeps == startPolls || ! poll())
            return;

    if (! pollUntil ([this] { return ! isBusy(); }, busyLimitMs))
        return;

    auto* p = plugin.get();
    if (p == nullptr)
        return;
    auto& client = p->getApiAdaptor();

    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) settleLimitMs;
    for (int idlePolls = 0; idlePolls < settlePolls;)
    {
        if (! poll() || juce::Time::getMillisecondCounter() >= end)
            return;
        // The record a load asks for, and a newer file it names, may come after the load: they
        // count as the load's until they are in.
        idlePolls = (isBusy() || ! isIdle (client)) ? 1 : idlePolls + 1;
    }
}

void Preset_Scanner::saveAndUpload (bool upload)
{
    auto* p = plugin.get();
    if (p == nullptr || shouldEnd())
        return;

    // The save takes the message thread itself and writes the file outside it.
    savePresetOf (*p);
    if (! poll() || ! pollUntil ([this] { return ! isBusy(); }, busyLimitMs))
        return;

    if (! upload)
        return;

    withPlugin ([] (PresetSession& processor) {
        const auto file = processor.getPresetFile (processor.getLoadedPreset().getPresetName());
        if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
            return;
        // The upload writes the version into the loaded preset's entry, a library entry.
        const PresetTreeEdit edit (processor.getLibrary().getLibraryManager());
        processor.getApiAdaptor().uploadPreset (processor.getLoadedPreset().getMetaTree(), file);
    });

    // A queued upload takes in an identical later one, which would then never go out: the run
    // goes on once this one has been sent. The session stops its scanners before it goes.
    if (auto* p = plugin.get(); p != nullptr && ! shouldEnd())
    {
        auto& client = p->getApiAdaptor();
        pollUntil ([this, &client] { return isIdle (client); }, busyLimitMs);
    }
}

void Preset_Scanner::refreshAllPresets()
{
    juce::ValueTree presets;
    if (! withPlugin ([&] (PresetSession& p) {
            const PresetTreeEdit edit (p.getLibrary().getLibraryManager());
            presets = p.getCatalogue().getPresetsTree().createCopy();
        }))
        return;

    const int total = presets.getNumChildren();
    int k = 0;
    for (const auto& entry : presets)
    {
        if (shouldEnd())
            return;

        ++k;
        const auto percent = (float) k * 100.0f / (float) total;
        auto name = entry.getProperty ("name").toString();
        if (name.isEmpty())
            name = entry.getProperty ("preset_name").toString();

        const auto version = (double) entry.getProperty ("product_version", 0.0);
        if (version >= 8.0)
            continue;

        tellUser ("REFRESH - " + name + " " + juce::String (percent, 1));
        appendToLog (":preset: " + name + "\r\n");

        if (name.isEmpty())
            continue;

        if (! loadPresetAndWait (name))
            continue;
        if (auto* p = plugin.get(); p != nullptr && ! shouldEnd())
        {
            p->getAssetRecords().requestPresetInfo (true);
            p->getAssetRecords().requestSampleBank (true);
        }
        saveAndUpload (true);
        saveAndUpload (true);
    }
}

void Preset_Scanner::downloadAllPackPresets()
{
    juce::String product;
    API_Adaptor* client = nullptr;
    if (! withPlugin ([&] (PresetSession& p) { product = p.getProductName(); client = &p.getApiAdaptor(); }))
        return;

    // The session owns this run, so its client outlives it.
    const auto reply = client->fetch (API_Adaptor::getApiAddress ("presets/list_packs/").withParameter ("product", product),
                                      true, requester);
    client->removeReply (reply);
    const auto packs = reply.tree.getChildWithName ("packs");

    for (const auto& pack : packs)
    {
        if (pack.getProperty ("name").toString() == "User")
            continue;

        const auto presets = pack.getChildWithName ("presets");
        for (int i = 0; i < presets.getNumProperties(); ++i)
        {
            if (shouldEnd())
                return;
            loadPresetAndWait (presets.getProperty (presets.getPropertyName (i)).toString());
        }
    }
}

void Preset_Scanner::tellUser (const juce::String& text)
{
    if (auto* p = plugin.get())
        p->getPresetNotices().post (text);
}

void Preset_Scanner::savePresetOf (PresetSession& processor)
{
    if (const auto result = processor.savePreset(); ! result.wasSaved() && result.message().isNotEmpty())
        tellUser (result.message());
}
