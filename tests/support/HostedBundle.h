#pragma once

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <memory>

namespace plovix::test
{
// The built VST3 bundle, loaded through JUCE's VST3 hosting as a DAW would.
inline juce::File vst3Bundle() { return juce::File (PLOVIX_TEST_VST3_BUNDLE); }

inline std::unique_ptr<juce::AudioPluginInstance> loadBundle (double sampleRate = 48000.0, int blockSize = 512)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, vst3Bundle().getFullPathName());
    if (types.isEmpty())
        return {};
    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

// Prepared as a host does before playing: stereo, 48 kHz, 512-sample blocks, with a transport.
inline void prepareBundle (juce::AudioPluginInstance& plugin, juce::AudioPlayHead& playHead)
{
    plugin.setPlayConfigDetails (2, 2, 48000.0, 512);
    plugin.prepareToPlay (48000.0, 512);
    plugin.setPlayHead (&playHead);
}

// The product's parameters as a host lists them, without the ones the VST3 wrapper adds itself
// (bypass, and the hidden per-channel MIDI controller parameters).
inline juce::Array<juce::AudioProcessorParameter*> productParameters (juce::AudioPluginInstance& plugin)
{
    juce::Array<juce::AudioProcessorParameter*> result;
    for (auto* p : plugin.getParameters())
        if (p != plugin.getBypassParameter() && ! p->getName (64).startsWith ("MIDI CC "))
            result.add (p);
    return result;
}

// The product's own state inside a host's saved state: the host keeps it (a value tree, then the
// wrapper's private data) in base 64 in XML. Empty when it is not there.
inline juce::MemoryBlock ownStateBytes (const juce::XmlElement* component)
{
    juce::MemoryBlock own;
    if (component == nullptr || ! own.fromBase64Encoding (component->getAllSubText()))
        return {};
    return own;
}

inline juce::MemoryBlock ownStateBytes (const juce::MemoryBlock& hostState)
{
    const auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    return ownStateBytes (head != nullptr ? head->getChildByName ("IComponent") : nullptr);
}

inline juce::ValueTree ownState (const juce::MemoryBlock& hostState)
{
    const auto own = ownStateBytes (hostState);
    return juce::ValueTree::readFromData (own.getData(), own.getSize());
}
} // namespace plovix::test
