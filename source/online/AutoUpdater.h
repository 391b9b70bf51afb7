#pragma once

#include <JuceHeader.h>

#include "online/WebConnection.h"

#include <memory>

class ContentDownloadTask;

// Asks the maker's web site whether an installer newer than this plug-in's module file exists
// and, if so, downloads it into getInstallerFile(). Runs once per startThread on
// "AutoUpdater Thread"; the shared data creates one and nothing starts it on its own. The
// download is never run.
//
// Destruction signals the thread, cancels its connection and its download and waits; no thread is
// ever killed.
class AutoUpdater : public juce::Thread
{
public:
    AutoUpdater();
    ~AutoUpdater() override;

    const juce::String& getProductName() const { return productName; }

    void run() override;

    // True while an installer download started by a check runs.
    bool isDownloading() const;

    // Opens webSiteAddress + "products/" + the name without "QM " and without blanks.
    static void openProductPage (const juce::String& productName);

    // The module whose date an update must be newer than: the loaded plug-in (or program).
    static juce::File getModuleFile();

private:
    const juce::String productName;
    WebConnection connection;

    mutable juce::CriticalSection taskLock;
    std::unique_ptr<ContentDownloadTask> downloadTask;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoUpdater)
};

// updatesFolder / the display name with "_" for blanks + ".exe". Does not create the folder.
juce::File getInstallerFile();
