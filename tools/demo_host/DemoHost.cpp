// A small headless host: loads the installed bundle, renders a demo signal through it and writes
// the result as a WAV file.
//
// The effect starts switched off, as in any host. The demo switches it on the way a user can
// without the editor: its per-plug-in settings file (in a fresh configuration folder of its own)
// holds MIDI note 60 learnt for "Enabled", and the demo sends that note after the first second.
//
// What the envelope did is measured from outside: for every block the host compares the output's
// spectrum with the input's (the filter's magnitude response, smoothed over third-octave bands)
// and takes the frequency where it has fallen 3 dB below its pass band as the cutoff. The
// envelope is then read back from that cutoff through the mapping of "Freq" and "Freq Mod" shown
// by the plug-in's own parameters (mel scale 20 Hz … 20 kHz; envelope × depth moves the cutoff by
// that share of the scale).
#include <JuceHeader.h>

#include <cstdlib>
#include <iostream>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int enableNote = 60;
constexpr double enableAtSeconds = 1.0;

// Short decaying noise-and-tone hits, four per second: gives the envelope something to follow.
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

class DemoPlayHead : public juce::AudioPlayHead
{
public:
    juce::int64 samples = 0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (120.0);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setTimeInSamples (samples);
        info.setPpqPosition ((double) samples / sampleRate * 2.0);
        info.setIsPlaying (true);
        return info;
    }
};

// The per-plug-in settings file a user leaves behind after learning a note for "Enabled".
bool writeSettingsWithLearntNote (const juce::File& configFolder)
{
    juce::ValueTree settings ("settings");
    settings.setProperty ("pluginName", "Plovix", nullptr);

    juce::ValueTree entry ("mapEntry");
    entry.setProperty ("device", "", nullptr);
    entry.setProperty ("type", "NoteOn", nullptr);
    entry.setProperty ("channel", 1, nullptr);
    entry.setProperty ("number", enableNote, nullptr);
    entry.setProperty ("midiValueNormalized", 1.0, nullptr);
    entry.setProperty ("deviceMode", 0, nullptr);
    entry.setProperty ("fine", false, nullptr);

    juce::ValueTree map ("midiMap");
    map.addChild (entry, -1, nullptr);
    juce::ValueTree inner ("intPlugEnabled");
    inner.addChild (map, -1, nullptr);
    juce::ValueTree outer ("intPlugEnabled");
    outer.addChild (inner, -1, nullptr);
    settings.addChild (outer, -1, nullptr);

    const auto file = configFolder.getChildFile ("Application Support/Quillmoor Software/Midi Maps/Plovix");
    if (! file.getParentDirectory().createDirectory())
        return false;
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (! out.openedOk())
        return false;
    settings.writeToStream (out);
    return true;
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (64) == name)
            return p;
    return nullptr;
}

// The mel scale of the plug-in's "Freq" range, as a share of 20 Hz … 20 kHz.
double melShare (double hz)
{
    const auto mel = [] (double f) { return 2595.0 * std::log10 (1.0 + f / 700.0); };
    return (mel (hz) - mel (20.0)) / (mel (20000.0) - mel (20.0));
}

// Estimates a low pass's cutoff from one block of input and output: the highest third-octave
// band whose gain is within 3 dB of the pass band (the bands up to 200 Hz). Zero when the block
// is too quiet to tell.
class CutoffMeter
{
public:
    static constexpr int order = 11;
    static constexpr int size = 1 << order;

    CutoffMeter()
    {
        for (double f = 50.0; f < 20000.0; f *= std::pow (2.0, 1.0 / 3.0))
            bands.add (f);
    }

    double measure (const float* input, const float* output, int n)
    {
        const auto in = spectrum (input, n);
        const auto out = spectrum (output, n);

        juce::Array<double> gains;
        double inputEnergy = 0.0;
        for (auto centre : bands)
        {
            const int lo = juce::jmax (1, (int) (centre / std::pow (2.0, 1.0 / 6.0) * size / sampleRate));
            const int hi = juce::jmin (size / 2, juce::jmax (lo + 1, (int) (centre * std::pow (2.0, 1.0 / 6.0) * size / sampleRate)));
            double ein = 0.0, eout = 0.0;
            for (int k = lo; k < hi; ++k)
            {
                ein += in[(size_t) k];
                eout += out[(size_t) k];
            }
            inputEnergy += ein;
            gains.add (ein > 1.0e-9 ? std::sqrt (eout / ein) : -1.0);
        }

        if (inputEnergy < 1.0e-3)
            return 0.0;

        double pass = 0.0;
        int passBands = 0;
        for (int b = 0; b < bands.size() && bands[b] <= 200.0; ++b)
            if (gains[b] > 0.0)
            {
                pass += gains[b];
                ++passBands;
            }
        if (passBands == 0 || pass <= 0.0)
            return 0.0;
        pass /= passBands;

        double cutoff = bands[0];
        for (int b = 0; b < bands.size(); ++b)
            if (gains[b] >= pass * std::sqrt (0.5))
                cutoff = bands[b];
        return cutoff;
    }

private:
    std::vector<double> spectrum (const float* x, int n)
    {
        std::vector<float> data ((size_t) size * 2, 0.0f);
        const int m = juce::jmin (n, size);
        for (int i = 0; i < m; ++i)
            data[(size_t) i] = x[i] * (0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * (float) i / (float) m));
        fft.performFrequencyOnlyForwardTransform (data.data());
        std::vector<double> power ((size_t) size / 2 + 1);
        for (size_t k = 0; k < power.size(); ++k)
            power[k] = (double) data[k] * (double) data[k];
        return power;
    }

    juce::dsp::FFT fft { order };
    juce::Array<double> bands;
};
} // namespace

int main (int argc, char** argv)
{
    // A configuration folder of the demo's own, set before the bundle is loaded: the plug-in
    // finds its settings file there and the user's own settings stay untouched.
    const auto configFolder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("plovix-demo-config");
    configFolder.deleteRecursively();
    configFolder.createDirectory();
    ::setenv ("XDG_CONFIG_HOME", configFolder.getFullPathName().toRawUTF8(), 1);

    juce::ScopedJuceInitialiser_GUI juce;

    const juce::File home (juce::SystemStats::getEnvironmentVariable ("HOME", "~"));
    juce::File bundle = home.getChildFile (".vst3/QM Plovix.vst3");
    juce::File output = juce::File::getCurrentWorkingDirectory().getChildFile ("plovix-demo.wav");
    if (argc > 1) bundle = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    if (argc > 2) output = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]);

    if (! bundle.isDirectory())
        return fail ("no bundle at " + bundle.getFullPathName());
    if (! writeSettingsWithLearntNote (configFolder))
        return fail ("could not write the settings file below " + configFolder.getFullPathName());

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

    auto* freq = findParameter (*plugin, "Freq");
    auto* freqMod = findParameter (*plugin, "Freq Mod");
    if (freq == nullptr || freqMod == nullptr)
        return fail ("the plug-in shows no \"Freq\" or \"Freq Mod\" parameter");

    // A preset of the demo's own, set the way a host automates: an envelope that triggers on
    // every hit and sweeps a low pass up from 500 Hz.
    const std::pair<const char*, const char*> settings[] = {
        { "Track Mode", "1" }, { "Threshold", "-30" }, { "Attack", "5" }, { "Decay", "150" },
        { "Sustain", "20" },   { "Release", "120" },   { "Freq", "500" },  { "Freq Mod", "60" },
        // The filter's own LFO stays still, so that every cutoff movement is the envelope's.
        { "LFO %", "0" },
    };
    for (const auto& [name, text] : settings)
        if (auto* p = findParameter (*plugin, name))
            p->setValueNotifyingHost (p->getValueForText (text));
        else
            return fail (juce::String ("the plug-in shows no \"") + name + "\" parameter");

    DemoPlayHead playHead;
    plugin->setPlayConfigDetails (2, 2, sampleRate, blockSize);
    plugin->prepareToPlay (sampleRate, blockSize);
    plugin->setPlayHead (&playHead);

    // The settings file is read on the plug-in's loading thread; its blocks are silent meanwhile.
    // One silent block hands the settings above to the plug-in.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    {
        juce::AudioBuffer<float> silence (2, blockSize);
        silence.clear();
        juce::MidiBuffer none;
        plugin->processBlock (silence, none);
        playHead.samples += blockSize;
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    int productParameters = 0;
    for (auto* p : plugin->getParameters())
        if (p != plugin->getBypassParameter() && ! p->getName (64).startsWith ("MIDI CC "))
            ++productParameters;

    const auto baseHz = freq->getCurrentValueAsText().getDoubleValue();
    const auto depth = freqMod->getCurrentValueAsText().getDoubleValue() / 100.0;
    // As a host shows a value: its text, then its label when it has one.
    const auto shown = [] (juce::AudioProcessorParameter& p)
    {
        const auto label = p.getLabel();
        return p.getCurrentValueAsText() + (label.isNotEmpty() ? " " + label : juce::String());
    };
    std::cout << "Parameters: " << productParameters << " (\"Freq\" " << shown (*freq)
              << ", \"Freq Mod\" " << shown (*freqMod) << ")\n";

    auto signal = makeDemoSignal (4.0);
    const auto input = signal;
    const float inputPeak = signal.getMagnitude (0, signal.getNumSamples());
    const int enableAt = (int) (enableAtSeconds * sampleRate) / blockSize * blockSize;

    CutoffMeter meter;
    double cutoffLow = 1.0e9, cutoffHigh = 0.0, envelopeLow = 1.0e9, envelopeHigh = -1.0e9;
    float dryDifference = 0.0f, dryGain = 0.0f;
    juce::MidiBuffer midi;

    for (int start = 0; start < signal.getNumSamples(); start += blockSize)
    {
        const int n = juce::jmin (blockSize, signal.getNumSamples() - start);
        juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), 2, start, n);
        midi.clear();
        if (start == enableAt)
            midi.addEvent (juce::MidiMessage::noteOn (1, enableNote, (juce::uint8) 100), 0);
        plugin->processBlock (block, midi);
        playHead.samples += n;

        if (start + n <= enableAt)
        {
            // Switched off: the input passes dry, times the channel strip's steady gain (after its
            // first fade-in).
            if (start >= blockSize * 4)
            {
                if (dryGain == 0.0f)
                    dryGain = block.getMagnitude (0, 0, n) / juce::jmax (1.0e-9f, input.getMagnitude (0, start, n));
                for (int i = 0; i < n; ++i)
                    dryDifference = juce::jmax (dryDifference, std::abs (block.getSample (0, i) - dryGain * input.getSample (0, start + i)));
            }
        }
        else if (start >= enableAt + blockSize)
        {
            const auto cutoff = meter.measure (input.getReadPointer (0, start), block.getReadPointer (0), n);
            if (cutoff > 0.0)
            {
                cutoffLow = juce::jmin (cutoffLow, cutoff);
                cutoffHigh = juce::jmax (cutoffHigh, cutoff);
                if (depth != 0.0)
                {
                    const auto envelope = (melShare (cutoff) - melShare (baseHz)) / depth;
                    envelopeLow = juce::jmin (envelopeLow, envelope);
                    envelopeHigh = juce::jmax (envelopeHigh, envelope);
                }
            }
        }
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
    std::cout << "Before " << enableAtSeconds << " s the effect was off: the output was the input times "
              << juce::Decibels::gainToDecibels (dryGain) << " dB (the channel strip), largest deviation " << dryDifference << "\n";
    std::cout << "MIDI note " << enableNote << " (learnt for \"Enabled\" in " << configFolder.getFullPathName()
              << ") switched the effect on at " << enableAtSeconds << " s\n";
    if (cutoffHigh > 0.0)
    {
        std::cout << "Cutoff, measured per block from the output's response (-3 dB point): "
                  << juce::roundToInt (cutoffLow) << " Hz to " << juce::roundToInt (cutoffHigh) << " Hz\n";
        if (envelopeHigh > -1.0e9)
            std::cout << "Envelope, read back from those cutoffs through \"Freq\" and \"Freq Mod\": "
                      << juce::String (juce::jlimit (0.0, 1.0, envelopeLow), 2) << " to "
                      << juce::String (juce::jlimit (0.0, 1.0, envelopeHigh), 2) << "\n";
    }
    else
    {
        std::cout << "No cutoff could be measured: the output did not change\n";
    }
    std::cout << "Wrote " << output.getFullPathName() << "\n";
    return 0;
}
