#pragma once

#include <JuceHeader.h>

class LibraryManager;

// Loads the catalog files into the library's trees once, on its own thread "Library Reader".
// Each file is read and checked before the message thread and the library lock are taken, so a
// large catalog never holds up the message thread.
class LibraryReader : public juce::Thread
{
public:
    // Starts the thread.
    explicit LibraryReader (LibraryManager& owner);
    // Signals the thread and waits for it: it is never killed while it may hold a lock.
    ~LibraryReader() override;

    void run() override;

    // Asks the thread to end and waits until it has.
    void stop();

private:
    juce::ValueTree libraryTree;
    LibraryManager* library;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibraryReader)
};
