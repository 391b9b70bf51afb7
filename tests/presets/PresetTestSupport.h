#pragma once

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "frame/FrameTestProcessor.h"
#include "presets/FakePresetOwner.h"
#include "presets/LibraryManager.h"
#include "presets/NoticeLog.h"
#include "presets/PresetFiles.h"

#include <functional>
#include <set>

namespace plovix::test
{

// The test product's preset folder.
inline juce::File presetFolder()
{
    return userPresetsFolder.getChildFile ("Plovix");
}

// A preset of the test product whose state has Gain at the value, as a save writes it; edit
// may change the tree before it is written.
inline juce::ValueTree makePreset (const juce::String& name, float gain,
                                   const std::function<void (juce::ValueTree&)>& edit = {})
{
    FrameTestProcessor source;
    source.gain->setRealValue (gain);
    source.getPresetSession().getLoadedPreset().getMetaTree().setProperty ("product_version", PresetFiles::currentVersionText, nullptr);
    auto preset = presetTreeOf (name, stateOf (source));
    if (edit)
        edit (preset);
    return preset;
}

// Writes the preset's text to presetFolder() / relativePath.
inline juce::File writePreset (const juce::String& relativePath, const juce::ValueTree& preset)
{
    const auto file = presetFolder().getChildFile (relativePath);
    EXPECT_TRUE (file.getParentDirectory().createDirectory());
    EXPECT_TRUE (file.replaceWithText (PresetFiles::toText (preset)));
    return file;
}

inline juce::File writePreset (const juce::String& relativePath, float gain)
{
    const auto name = relativePath.fromLastOccurrenceOf ("/", false, false).upToLastOccurrenceOf (".", false, false);
    return writePreset (relativePath, makePreset (name, gain));
}

// Every file below the test's home, as paths relative to it.
inline std::set<juce::String> filesBelowHome()
{
    std::set<juce::String> files;
    for (const auto& entry : juce::RangedDirectoryIterator (testHome(), true, "*", juce::File::findFiles))
        files.insert (entry.getFile().getRelativePathFrom (testHome()));
    return files;
}

// Waits until the processor's web client has sent everything it queued.
inline bool waitUntilSent (InternalPlugin& p)
{
    auto& adaptor = p.getOnlineSession().getClient();
    return pumpMessagesUntil ([&] { return adaptor.getNumWaitingRequests() == 0 && ! adaptor.isWorking(); }, 10000);
}

// Loads the preset and waits until the processor has applied it.
inline void loadAndWait (InternalPlugin& p, const juce::String& name)
{
    p.getPresetSession().loadPreset (name);
    EXPECT_TRUE (waitUntilIdle (p));
}

} // namespace plovix::test
