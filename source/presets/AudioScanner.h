#pragma once

#include <JuceHeader.h>

class LibraryManager;

// One scan of the library's audio: walks the folders (recursively, hidden files included) and
// hands every file that a registered format claims to LibraryManager::addAudioFile. It starts
// only once the catalog files have been read, so stored entries keep their numbers, and checks
// for a stop request at every file.
class AudioScanner : public juce::Thread
{
public:
    // Does not start the thread.
    AudioScanner (LibraryManager* owner, juce::StringArray folderPaths);
    // Signals the thread and waits for it: it is never killed while it may hold a lock.
    ~AudioScanner() override;

    void run() override;

    // Asks the thread to end and waits until it has.
    void stop();

    const juce::StringArray folders;

private:
    LibraryManager* library;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioScanner)
};
