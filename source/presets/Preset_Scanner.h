#pragma once

#include "presets/PresetSession.h"
#include "presets/ScannerMode.h"
#include "online/API_Adaptor.h"
#include "online/WebConnection.h"

#include <functional>

// The content-maintenance thread "QM Content RESCANNER" of staff accounts: one run in one mode
// for one preset session, which owns it and stops it before it goes.
//
// The run drives the processor through its ordinary operations: those that belong to the message
// thread run under the message-manager lock, the blocking web requests outside it. It reads the
// shared preset and pack trees only through copies. Every wait polls every 100 ms, has a limit
// and ends when the thread is told to exit or the processor has gone; a web request in progress
// is aborted by stop().
class Preset_Scanner : public juce::Thread
{
public:
    using Mode = ScannerMode;

    // A new scanner for the session, owned by it, started at background priority in that mode.
    static void start (PresetSession& session, Mode mode);

    // Empties the log file on the desktop. Without a desktop folder the scanner does nothing at
    // all, rather than write relative to the host's working folder.
    explicit Preset_Scanner (PresetSession& session, const juce::File& desktop = desktopFolder());
    // Stops the run and waits for it.
    ~Preset_Scanner() override;

    // Any thread: tells the run to end and aborts its web request, the open one and any later one,
    // so that it ends within a poll. Does not wait.
    void stop();

    void run() override;

    // The steps of the modes; on the scanner's own thread only (they poll while the message
    // thread works).

    // Loads the preset and waits until the processor has applied it and its downloads are done:
    // about 3.1 s when the load never starts (say, the file is being downloaded first), else until
    // 2.5 s have passed without the processor being busy. True when that preset is the loaded one
    // at the end: a refused file leaves the one before, which must not be saved or uploaded in
    // its place.
    bool loadPresetAndWait (const juce::String& name);
    void loadAndSettle (const juce::String& name);
    // Saves the loaded preset, waits for the processor, and with upload sends the saved file on
    // the processor's client and waits until it has gone out.
    void saveAndUpload (bool upload);
    void refreshAllPresets();
    void downloadAllPackPresets();

    // Installer export: the preset file and its asset's media file, copied to exportFolder /
    // product / pack / their paths below the user support folder.
    void exportPreset (const juce::String& name);
    void exportAllPacks();
    // One archive per pack folder of the product's export folder, beside it.
    void zipPackFolders();

    static juce::File desktopFolder();
    // exportFolder / the processor's name with its blanks made "_".
    juce::File getProductExportFolder() const;

    juce::WeakReference<PresetSession> plugin;
    Mode mode = Mode::refreshLoadedPreset;
    juce::File logFile, exportFolder;

    static constexpr int pollMs = 100;
    // A load counts as never started after this many polls without the processor turning busy;
    // this many polls without it busy or downloading end a load's wait.
    static constexpr int startPolls = 31;
    static constexpr int settlePolls = 25;
    // Limits of the waits that would otherwise poll for ever.
    static constexpr int busyLimitMs = 60000;
    static constexpr int settleLimitMs = 120000;
    static constexpr int mediaWaitMs = 60000;

private:
    // Runs fn with the processor under the message-manager lock; false (fn not run) once the
    // thread is told to exit or the processor has gone.
    bool withPlugin (const std::function<void (PresetSession&)>& fn);
    bool isBusy();
    // Whether the client has nothing queued, sending or downloading.
    static bool isIdle (const API_Adaptor& client);
    // Sleeps one poll; false once the thread is told to exit or the processor has gone.
    bool poll();
    // Polls until the condition holds; false when the limit passed first or the run must end.
    bool pollUntil (const std::function<bool()>& condition, int limitMs);
    bool shouldEnd();
    void appendToLog (const juce::String& line);
    // Progress and failures go to the processor's notices, for the editor to show.
    void tellUser (const juce::String& text);
    // Saves the loaded preset; a save that wrote nothing says why in the notices.
    void savePresetOf (PresetSession& processor);

    // The pack list of mode 2 is asked on the instance's client under the run's own requester, so
    // the instance's listeners never take it.
    const int requester = API_Adaptor::newRequester();
    // Every blocking request the run makes, on the instance's client, goes through
    // this connection, so stop() can abort it instead of waiting for its time-out.
    WebConnection requests;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Preset_Scanner)
};
