// Runs a fuzz target without libFuzzer (a gcc build): every seed input once, then a fixed number
// of inputs made from the seeds by deterministic mutations. The sanitizer the program is built
// with reports what goes wrong; a crash ends the run with an error. Arguments as libFuzzer takes
// them: -runs=N, -seed=S, then seed files or folders (other "-" options are ignored).

#include <JuceHeader.h>

#include <cstdint>
#include <cstdio>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv) __attribute__ ((weak));

namespace
{
using Input = std::vector<std::uint8_t>;

void addSeed (const juce::File& file, std::vector<Input>& seeds)
{
    juce::MemoryBlock data;
    if (file.existsAsFile() && file.loadFileAsData (data))
        seeds.emplace_back (static_cast<const std::uint8_t*> (data.getData()),
                            static_cast<const std::uint8_t*> (data.getData()) + data.getSize());
}

// One to four edits of the kinds that find parser faults: changed bytes, cut, repeated, inserted
// or removed runs, and pieces of another seed.
Input mutate (const std::vector<Input>& seeds, juce::Random& random)
{
    auto input = seeds[(size_t) random.nextInt ((int) seeds.size())];
    for (int edits = 1 + random.nextInt (4); --edits >= 0;)
    {
        const auto size = (int) input.size();
        const auto at = size > 0 ? random.nextInt (size) : 0;
        switch (random.nextInt (7))
        {
            case 0: if (size > 0) input[(size_t) at] = (std::uint8_t) random.nextInt (256); break;
            case 1: if (size > 0) input[(size_t) at] ^= (std::uint8_t) (1 << random.nextInt (8)); break;
            case 2: input.resize ((size_t) at); break;
            case 3:
            {
                const auto length = juce::jmin (size - at, 1 + random.nextInt (64));
                const Input run (input.begin() + at, input.begin() + at + length);
                for (int times = 1 + random.nextInt (200); --times >= 0;)
                    input.insert (input.begin() + at, run.begin(), run.end());
                break;
            }
            case 4:
                for (int n = 1 + random.nextInt (8); --n >= 0;)
                    input.insert (input.begin() + at, (std::uint8_t) random.nextInt (256));
                break;
            case 5:
                input.erase (input.begin() + at, input.begin() + juce::jmin (size, at + 1 + random.nextInt (16)));
                break;
            default:
            {
                const auto& other = seeds[(size_t) random.nextInt ((int) seeds.size())];
                if (other.empty())
                    break;
                const auto from = random.nextInt ((int) other.size());
                const auto length = juce::jmin ((int) other.size() - from, 1 + random.nextInt (256));
                input.insert (input.begin() + at, other.begin() + from, other.begin() + from + length);
                break;
            }
        }
    }
    return input;
}
} // namespace

int main (int argc, char** argv)
{
    if (LLVMFuzzerInitialize != nullptr)
        LLVMFuzzerInitialize (&argc, &argv);

    long runs = 1000;
    juce::int64 seed = 1;
    std::vector<Input> seeds;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (arg.startsWith ("-runs="))
            runs = arg.fromFirstOccurrenceOf ("=", false, false).getLargeIntValue();
        else if (arg.startsWith ("-seed="))
            seed = arg.fromFirstOccurrenceOf ("=", false, false).getLargeIntValue();
        else if (! arg.startsWith ("-"))
        {
            const juce::File path (juce::File::getCurrentWorkingDirectory().getChildFile (arg));
            if (path.isDirectory())
                for (const auto& entry : juce::RangedDirectoryIterator (path, false, "*", juce::File::findFiles))
                    addSeed (entry.getFile(), seeds);
            else
                addSeed (path, seeds);
        }
    }
    if (seeds.empty())
        seeds.emplace_back();

    for (const auto& input : seeds)
        LLVMFuzzerTestOneInput (input.data(), input.size());

    juce::Random random (seed);
    for (long i = 0; i < runs; ++i)
    {
        const auto input = mutate (seeds, random);
        LLVMFuzzerTestOneInput (input.data(), input.size());
    }

    std::printf ("Done %ld runs over %d seeds\n", runs, (int) seeds.size());
    return 0;
}
