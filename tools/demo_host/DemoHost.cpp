// A small headless host: loads the installed bundle, renders a demo signal through it and
// writes the result as a WAV file.
#include <JuceHeader.h>

#include <iostream>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// Short decaying noise-and-tone hits, four per second: gives an envelope something to follow.
juce::AudioBuffer<float> makeDemoSignal (double seconds)
{
    const int numSamples = (int) (seconds * sampleRate);
    juce::AudioBuffer<float> buffer (2, numSamples);
    juce::Random random (1234);
    const int hitLength = (int) (sampleRate / 4.0);
    for (int i = 0; i < numSamples; ++i)
    {
        const int inHit = i % hitLength;
        const float decay = std::exp (-(float) inHit / (float) (sampleRate * 0.06));
        const float tone = std::sin (juce::MathConstants<float>::twoPi * 110.0f * (float) i / (float) sampleRate);
        const float sample = 0.5f * decay * (0.6f * tone + 0.4f * (random.nextFloat() * 2.0f - 1.0f));
        buffer.setSample (0, i, sample);
        buffer.setSample (1, i, sample);
    }
    return buffer;
}

int fail (const juce::String& message)
{
    std::cerr << "demo host: " << message << std::endl;
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    const juce::File home (juce::SystemStats::getEnvironmentVariable ("HOME", "~"));
    juce::File bundle = home.getChildFile (".vst3/QM Plovix.vst3");
    juce::File output = juce::File::getCurrentWorkingDirectory().getChildFile ("plovix-demo.wav");
    if (argc > 1) bundle = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    if (argc > 2) output = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]);

    if (! bundle.isDirectory())
        return fail ("no bundle at " + bundle.getFullPathName());

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());
    if (types.isEmpty())
        return fail ("the bundle holds no plug-in");

    juce::String error;
    auto plugin = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    if (plugin == nullptr)
        return fail ("could not load the plug-in: " + error);

    std::cout << "Loaded " << types[0]->name << " " << types[0]->version << " by "
              << types[0]->manufacturerName << " (" << types[0]->category << ") from "
              << bundle.getFullPathName() << "\n";
    std::cout << "Parameters: " << plugin->getParameters().size() << "\n";

    plugin->setPlayConfigDetails (2, 2, sampleRate, blockSize);
    plugin->prepareToPlay (sampleRate, blockSize);

    auto signal = makeDemoSignal (4.0);
    const float inputPeak = signal.getMagnitude (0, signal.getNumSamples());
    juce::MidiBuffer midi;
    for (int start = 0; start < signal.getNumSamples(); start += blockSize)
    {
        const int n = juce::jmin (blockSize, signal.getNumSamples() - start);
        juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), 2, start, n);
        plugin->processBlock (block, midi);
        midi.clear();
    }
    plugin->releaseResources();

    const float outputPeak = signal.getMagnitude (0, signal.getNumSamples());
    output.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (output), sampleRate, 2, 24, {}, 0));
    if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples()))
        return fail ("could not write " + output.getFullPathName());
    writer.reset();

    std::cout << "Rendered " << signal.getNumSamples() / sampleRate << " s at " << sampleRate
              << " Hz: input peak " << juce::Decibels::gainToDecibels (inputPeak) << " dBFS, output peak "
              << juce::Decibels::gainToDecibels (outputPeak) << " dBFS\n";
    std::cout << "Wrote " << output.getFullPathName() << "\n";
    return 0;
}
