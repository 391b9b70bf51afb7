#pragma once

#include <JuceHeader.h>

#include "online/DownloadLimits.h"
#include "online/WebConnection.h"

#include <atomic>

// A JUCE download task over a stream that is already connected: the body goes to a part file
// of its own beside the target ("<target>.<tag>.part"), which becomes the target only when the
// status was 200, every announced byte arrived within the limits and the file starts like the type
// its name gives. Otherwise the part file is removed and the target is left as it was. Two tasks
// for one target never write into each other's part file.
// The listener hears progress and, unless the task is deleted first, finished(); both on the
// task's thread.
//
// Deleting the task cancels the transfer and waits for its thread, which never is killed.
class ContentDownloadTask : public juce::URL::DownloadTask,
                            private juce::Thread
{
public:
    ContentDownloadTask (std::unique_ptr<juce::WebInputStream> connectedStream,
                         const juce::File& target,
                         juce::URL::DownloadTaskListener* listener,
                         DownloadLimits limits);
    ~ContentDownloadTask() override;

    // Safe from any thread, unlike the base's plain fields. The transfer has ended (the file is in
    // place or not) before the listener hears; the task has finished once the listener was told.
    bool hasTransferEnded() const { return ended.load(); }
    bool hasFinished() const { return done.load(); }
    bool succeeded() const { return ok.load(); }

    // The part files of unfinished or failed tasks for a target that are still on disk.
    static juce::Array<juce::File> partFilesFor (const juce::File& target)
    {
        return target.getParentDirectory().findChildFiles (juce::File::findFiles, false, target.getFileName() + ".*.part");
    }

private:
    void run() override;
    bool transfer();
    DeadlineWatch::Clock::time_point nextDeadline (DeadlineWatch::Clock::time_point start,
                                                  DeadlineWatch::Clock::time_point lastChunk) const;

    std::unique_ptr<juce::WebInputStream> stream;
    const juce::File partFile;
    const DownloadLimits limits;
    juce::URL::DownloadTaskListener* const listener;
    std::atomic<bool> ended { false }, done { false }, ok { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ContentDownloadTask)
};
