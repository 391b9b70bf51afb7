#pragma once

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "platform/SharedGlobals.h"
#include "online/UserAccount.h"
#include "presets/LibraryManager.h"
#include "support/TestHelpers.h"

#include <algorithm>
#include <memory>

namespace plovix::test
{

// Writes a mono file of that many samples (a quiet ramp) with the format; false on failure.
inline bool writeAudioFile (juce::AudioFormat& format, const juce::File& file, juce::int64 numSamples,
                            double sampleRate = 8000.0, int bits = 16)
{
    if (! file.getParentDirectory().createDirectory())
        return false;
    file.deleteFile();

    std::unique_ptr<juce::OutputStream> out = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (out.get(), sampleRate, 1, bits, {}, 0));
    if (writer == nullptr)
        return false;
    out.release(); // the writer owns the stream now

    juce::AudioBuffer<float> block (1, 4096);
    for (juce::int64 done = 0; done < numSamples;)
    {
        const auto count = (int) std::min<juce::int64> (block.getNumSamples(), numSamples - done);
        for (int i = 0; i < count; ++i)
            block.setSample (0, i, 0.1f * (float) ((done + i) % 100) / 100.0f);
        if (! writer->writeFromAudioSampleBuffer (block, 0, count))
            return false;
        done += count;
    }
    return true;
}

inline bool writeWav (const juce::File& file, double seconds, double sampleRate = 8000.0)
{
    juce::WavAudioFormat wav;
    return writeAudioFile (wav, file, juce::roundToInt (seconds * sampleRate), sampleRate);
}

// MPEG-1 layer III frames of silence (128 kbit/s, 44.1 kHz, mono), 1152 samples each.
inline bool writeSilentMp3 (const juce::File& file, int numFrames)
{
    juce::MemoryBlock data;
    for (int i = 0; i < numFrames; ++i)
    {
        juce::MemoryBlock frame (417, true);
        const unsigned char header[] { 0xff, 0xfb, 0x90, 0xc4 };
        frame.copyFrom (header, 0, sizeof (header));
        data.append (frame.getData(), frame.getSize());
    }
    return file.getParentDirectory().createDirectory() && file.replaceWithData (data.getData(), data.getSize());
}

inline juce::File scanRoot()
{
    return testHome().getChildFile ("scan");
}

// Empties the folders a library touches; all lie below the test's own home.
inline void clearLibraryFolders()
{
    ASSERT_TRUE (userSupportFolder.isAChildOf (testHome()));
    for (const auto& folder : { libraryFolder, userSupportFolder.getChildFile ("Samples"), downloadsFolder, scanRoot() })
        folder.deleteRecursively();
}

// Waits until the library's reader and its current scan have finished.
inline void settleLibrary (LibraryManager& library, int timeoutMs = 60000)
{
    ASSERT_TRUE (pumpMessagesUntil ([&library] { return library.haveCatalogsBeenRead() && ! library.isScanning(); },
                                    timeoutMs));
}

class LibraryTest : public ::testing::Test
{
protected:
    void SetUp() override { clearLibraryFolders(); }

    static juce::File scanRoot() { return plovix::test::scanRoot(); }

    // The signed-out account the test's libraries are made with.
    UserAccount& account() noexcept { return ownAccount; }

    // A library whose reader and first scan have finished.
    std::unique_ptr<LibraryManager> makeLibrary()
    {
        auto library = std::make_unique<LibraryManager> (account());
        settle (*library);
        return library;
    }

    static void settle (LibraryManager& library, int timeoutMs = 60000) { settleLibrary (library, timeoutMs); }

    static juce::MemoryBlock fileBytes (const juce::String& name)
    {
        juce::MemoryBlock data;
        libraryFolder.getChildFile (name).loadFileAsData (data);
        return data;
    }

    static juce::ValueTree readCatalogFile (const juce::String& name)
    {
        juce::FileInputStream in (libraryFolder.getChildFile (name));
        return in.openedOk() ? juce::ValueTree::readFromStream (in) : juce::ValueTree();
    }

    static void writeCatalogFile (const juce::String& name, const juce::ValueTree& tree)
    {
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        ASSERT_TRUE (libraryFolder.createDirectory());
        ASSERT_TRUE (libraryFolder.getChildFile (name).replaceWithData (out.getData(), out.getDataSize()));
    }

private:
    UserAccount ownAccount;
};

} // namespace plovix::test
