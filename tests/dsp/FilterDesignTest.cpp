/*
 * Tests the filter designs through the common Dsp::Filter interface, first their slots and then
 * their sound. The slot tests compare ranges, clamping and copying with written-out tables. The
 * magnitude test measures gains on sines and holds them against the textbook reference, while the
 * other audio tests compare filters with each other or look for exact zeros, bounded output and
 * subnormal numbers. Each test builds its own filters, mostly through the factories in the shared
 * table of cases, so no filter state carries over between tests.
 */
#include <gtest/gtest.h>

#include "dsp/FilterCases.h"

#include <algorithm>
#include <iterator>
#include <random>

using namespace plovix::test;

namespace
{
// The reference points into the list that lives for the whole run, so callers can keep it. A
// response without an entry throws, which fails the test that asked.
const FilterCase& caseFor (Response r)
{
    for (const auto& c : allFilterCases())
        if (c.response == r)
            return c;
    throw std::logic_error ("no such response");
}

// A fixed seed repeats the same sequence, so a failure can be reproduced. Giving left and right
// different seeds makes mixed-up channels show.
std::vector<float> noise (int n, unsigned seed, float amplitude = 0.5f)
{
    std::mt19937 gen (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    std::vector<float> v ((size_t) n);
    for (auto& x : v)
        x = dist (gen);
    return v;
}

// Gain of the filter at f Hz, measured by running a sine through it until it settles and fitting
// a sine and a cosine to the output by least squares.
double measuredGain (Dsp::Filter& filter, double fs, double f, int settle)
{
    const double w = 2.0 * std::numbers::pi * f / fs;
    // At least 8192 samples and at least eight periods, so that low tones are fitted over enough
    // of their cycle: 18.6 Hz at 384 kHz needs 165162 samples, while 1 kHz at 48 kHz stays at
    // 8192.
    const int window = std::max (8192, (int) std::ceil (8.0 * fs / f));
    const int block = 4096;
    std::vector<float> buffer ((size_t) block);
    double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
    // The magnitude test reuses one filter for several probes; without this the tail of the
    // previous tone would leak into the next.
    filter.reset();
    for (int start = 0; start < settle + window; start += block)
    {
        const int n = std::min (block, settle + window - start);
        // The phase comes from the absolute sample index, so the sine runs on unbroken across
        // blocks.
        for (int i = 0; i < n; ++i)
            buffer[(size_t) i] = (float) (0.5 * std::sin (w * (start + i)));
        // Both entries name the same buffer, which suits the mono filters passed in here.
        float* channels[] = { buffer.data(), buffer.data() };
        filter.process (n, channels);
        for (int i = 0; i < n; ++i)
        {
            // The transient is filtered but kept out of the sums.
            if (start + i < settle)
                continue;
            const double s = std::sin (w * (start + i)), c = std::cos (w * (start + i)), y = buffer[(size_t) i];
            ss += s * s;
            cc += c * c;
            sc += s * c;
            ys += y * s;
            yc += y * c;
        }
    }
    // Solves the 2 by 2 normal equations for y = a sin + b cos. Over many periods ss and cc are
    // near half the window and sc near 0, so det is far from 0. At Nyquist the sine would vanish
    // and det with it; the caller stays at or below 0.45 of the rate.
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
    // The hypotenuse drops the phase, and 0.5 is the input's amplitude: an output of amplitude
    // 0.25 gives a gain of 0.5, about -6 dB, whatever its delay.
    return std::hypot (a, b) / 0.5;
}

double decibels (double gain) { return 20.0 * std::log10 (gain); }
} // namespace

TEST (FilterDesign, SlotsOfEveryResponse)
{
    struct Expected
    {
        Response response;
        std::vector<const char*> names;
        std::vector<int> ids;
    };
    // The order counts as well as the set, since setParams works by position: the band shelf has
    // its gain before its bandwidth, so its identifiers read 5, 3.
    const std::vector<Expected> table {
        { Response::lowPass, { "Fs", "Fc", "Q" }, { 0, 1, 2 } },
        { Response::highPass, { "Fs", "Fc", "Q" }, { 0, 1, 2 } },
        { Response::bandPass1, { "Fs", "Fc", "BW" }, { 0, 1, 3 } },
        { Response::bandPass2, { "Fs", "Fc", "BW" }, { 0, 1, 3 } },
        { Response::bandStop, { "Fs", "Fc", "BW" }, { 0, 1, 3 } },
        { Response::lowShelf, { "Fs", "Fc", "Gain", "Slope" }, { 0, 1, 5, 6 } },
        { Response::highShelf, { "Fs", "Fc", "Gain", "Slope" }, { 0, 1, 5, 6 } },
        { Response::bandShelf, { "Fs", "Fc", "Gain", "BW" }, { 0, 1, 5, 3 } },
        { Response::allPass, { "Fs", "Fc", "Q" }, { 0, 1, 2 } },
    };
    for (const auto& e : table)
    {
        auto filter = caseFor (e.response).makeStereoI();
        SCOPED_TRACE (caseFor (e.response).name);
        // Fatal, because the loop below indexes the expected lists by the filter's own count.
        ASSERT_EQ (filter->getNumParams(), (int) e.names.size());
        EXPECT_EQ (filter->getNumChannels(), 2);
        for (int i = 0; i < filter->getNumParams(); ++i)
        {
            EXPECT_STREQ (filter->getParamInfo (i).name, e.names[(size_t) i]);
            EXPECT_EQ (filter->getParamInfo (i).id, e.ids[(size_t) i]);
            EXPECT_EQ (filter->getParam (i), filter->getParamInfo (i).defaultValue);
        }
        // One past the last slot yields identifier -1 instead of a slot.
        EXPECT_EQ (filter->getParamInfo (filter->getNumParams()).id, -1);
    }
}

TEST (FilterDesign, SlotRangesDefaultsAndControlConversions)
{
    struct Row
    {
        Dsp::ParamInfo slot;
        double minimum, maximum, defaultValue;
        std::vector<std::pair<double, double>> controlToNative;
    };
    // Sample rate and gain map linearly, the other slots logarithmically. Halfway along the
    // frequency lies the geometric mean, sqrt (10 * 22040), about 469.5; Q spans eight octaves, so
    // 0.625 gives 2^(-4 + 5) = 2. Controls outside 0 to 1, such as 2 and -1, end at the nearest
    // limit.
    const std::vector<Row> table {
        { Dsp::sampleRateSlot, 8000, 768000, 44100, { { 0, 8000 }, { 0.5, 388000 }, { 1, 768000 }, { 2, 768000 } } },
        { Dsp::frequencySlot, 10, 22040, 2000, { { 0, 10 }, { 0.5, std::sqrt (220400.0) }, { 1, 22040 }, { -1, 10 } } },
        { Dsp::qSlot, 1.0 / 16, 16, 1, { { 0, 1.0 / 16 }, { 0.5, 1 }, { 0.625, 2 }, { 1, 16 } } },
        { Dsp::bandwidthSlot, 1.0 / 16, 16, 1, { { 0.25, 0.25 }, { 0.5, 1 }, { 0.875, 8 } } },
        { Dsp::gainSlot, -24, 24, -6, { { 0, -24 }, { 0.375, -6 }, { 0.5, 0 }, { 1, 24 } } },
        { Dsp::slopeSlot, 0.25, 4, 1, { { 0, 0.25 }, { 0.5, 1 }, { 0.75, 2 }, { 1, 4 } } },
    };
    for (const auto& row : table)
    {
        SCOPED_TRACE (row.slot.name);
        EXPECT_EQ (row.slot.minimum, row.minimum);
        EXPECT_EQ (row.slot.maximum, row.maximum);
        EXPECT_EQ (row.slot.defaultValue, row.defaultValue);
        // The tolerance is relative, so the gain row's 0 dB at control 0.5 has to come out
        // exactly.
        for (const auto& [control, native] : row.controlToNative)
            EXPECT_NEAR (row.slot.toNative (control), native, 1e-9 * std::abs (native)) << control;
    }
}

TEST (FilterDesign, SettingSlotsClampsAndRecomputes)
{
    const auto& lowPass = caseFor (Response::lowPass);
    auto filter = lowPass.makeStereoI();

    // The low pass has three slots, so the fourth value stays 0.
    filter->setParams ({ 48000, 3000, 2, 0 });
    EXPECT_EQ (filter->getParams(), (Dsp::Params { 48000, 3000, 2, 0 }));

    filter->setParam (1, 5000);
    filter->setParamById (Dsp::ParamId::q, 100); // above the range
    EXPECT_EQ (filter->getParams(), (Dsp::Params { 48000, 5000, 16, 0 }));

    const auto before = filter->getParams();
    // An unknown identifier and indices on either side of the valid ones must leave every value as
    // it was.
    filter->setParamById (Dsp::ParamId::gain, 3); // no such slot
    filter->setParam (3, 1);
    filter->setParam (-1, 1);
    EXPECT_EQ (filter->getParams(), before);

    // The low values rise to their minimums, 8000 and 10, whereas NaN has no nearest limit and
    // becomes the default Q of 1.
    filter->setParams ({ 1000, 1, std::nan (""), 0 }); // below the ranges, and not a number
    EXPECT_EQ (filter->getParams(), (Dsp::Params { 8000, 10, 1, 0 }));

    // Read after the last change, so stale coefficients would show. They must equal, to the bit,
    // those computed from the clamped values and not from the ones passed in.
    const auto k = filter->getCoefficients(), expected = lowPass.exact (filter->getParams());
    EXPECT_EQ (k.b0, expected.b0);
    EXPECT_EQ (k.a1, expected.a1);
    EXPECT_EQ (k.a2, expected.a2);
}

namespace
{
// A design with a wider cutoff range and an identifier none of the cookbook designs has.
class WideDesign : public Dsp::FilterDesign<Dsp::RBJ::Design::LowPass, 1, Dsp::DirectFormI>
{
public:
    int getNumParams() const noexcept override { return 3; }
    Dsp::ParamInfo getParamInfo (int index) const noexcept override
    {
        // The cutoff range of 1 to 90000 reaches past both ends of frequencySlot's 10 to 22040, so
        // a copy in either direction shows whose limits apply. The array is indexed unchecked:
        // index must be 0 to 2.
        static constexpr Dsp::ParamInfo slots[] { Dsp::sampleRateSlot,
                                                  { Dsp::ParamId::frequency, "Fc", 1, 90000, 500, true },
                                                  { 42, "Other", 0, 1, 0.5, false } };
        return slots[index];
    }
};
} // namespace

TEST (FilterDesign, CopiesSlotsByIdentifierWithClampAndDefaults)
{
    struct Row
    {
        Response from;
        Settings settings;
        Response to;
        Dsp::Params expected;
    };
    // Values travel by identifier, not position: the band shelf's bandwidth of 0.5 leaves slot 3
    // and arrives in the band stop's slot 2. Where the source has no match the target's default is
    // used, so a low pass with Q 4 gives a band pass of bandwidth 1.
    const std::vector<Row> table {
        { Response::lowPass, { 48000, 3000, 4 }, Response::bandPass2, { 48000, 3000, 1, 0 } },
        { Response::lowPass, { 48000, 3000, 4 }, Response::allPass, { 48000, 3000, 4, 0 } },
        { Response::lowPass, { 48000, 3000, 4 }, Response::lowShelf, { 48000, 3000, -6, 1 } },
        { Response::bandPass2, { 96000, 700, 1, 3 }, Response::bandShelf, { 96000, 700, -6, 3 } },
        { Response::bandShelf, { 96000, 700, 1, 0.5, 12 }, Response::bandStop, { 96000, 700, 0.5, 0 } },
        { Response::lowShelf, { 22050, 100, 1, 1, 9, 4 }, Response::highShelf, { 22050, 100, 9, 4 } },
        { Response::highShelf, { 22050, 100, 1, 1, 9, 4 }, Response::highPass, { 22050, 100, 1, 0 } },
    };
    for (const auto& row : table)
    {
        const auto& from = caseFor (row.from);
        const auto& to = caseFor (row.to);
        SCOPED_TRACE (from.name + " -> " + to.name);
        auto source = from.makeMonoII();
        source->setParams (from.paramsFor (row.settings));
        auto target = to.makeStereoI();
        // Starting values unlike the expected ones, so that a slot the copy failed to touch would
        // show.
        target->setParams ({ 11025, 20, 2, 2 });
        target->copyParamsFrom (*source);
        EXPECT_EQ (target->getParams(), row.expected);
    }

    WideDesign wide;
    wide.setParams ({ 96000, 60000, 0.9, 0 });
    auto lowPass = caseFor (Response::lowPass).makeStereoI();
    lowPass->copyParamsFrom (wide);
    // 60000 is cut to the low pass's own maximum, and Q falls to its default of 1 because
    // identifier 42 matches nothing; the 0.9 is not taken over by position.
    EXPECT_EQ (lowPass->getParams(), (Dsp::Params { 96000, 22040, 1, 0 }));
    // The low pass has already raised 5 to 10, so 10 is what arrives although the wide range
    // begins at 1. Slot 42 takes its default of 0.5, not the Q of 3.
    lowPass->setParams ({ 48000, 5, 3, 0 });
    wide.copyParamsFrom (*lowPass);
    EXPECT_EQ (wide.getParams(), (Dsp::Params { 48000, 10, 0.5, 0 }));
}

// The measured magnitude response of every design against the cookbook's closed form.
TEST (FilterDesign, MagnitudeOnSinesMatchesClosedForm)
{
    struct Shapes
    {
        Response response;
        std::vector<Settings> settings; // fs is filled in per sample rate
    };
    const std::vector<Shapes> table {
        { Response::lowPass, { { 0, 1000, 1.0 / 16 }, { 0, 200, 0.7071 }, { 0, 3000, 16 } } },
        { Response::highPass, { { 0, 1000, 1.0 / 16 }, { 0, 5000, 0.7071 }, { 0, 300, 16 } } },
        { Response::bandPass1, { { 0, 1000, 1, 1.0 / 16 }, { 0, 2500, 1, 1 }, { 0, 120, 1, 16 } } },
        { Response::bandPass2, { { 0, 1000, 1, 1.0 / 16 }, { 0, 2500, 1, 2 }, { 0, 120, 1, 16 } } },
        { Response::bandStop, { { 0, 1000, 1, 1.0 / 16 }, { 0, 4000, 1, 1 }, { 0, 60, 1, 16 } } },
        { Response::lowShelf, { { 0, 1000, 1, 1, -24, 0.25 }, { 0, 300, 1, 1, 24, 1 }, { 0, 4000, 1, 1, 6, 4 } } },
        { Response::highShelf, { { 0, 1000, 1, 1, 24, 0.25 }, { 0, 6000, 1, 1, -24, 1 }, { 0, 200, 1, 1, -9, 4 } } },
        { Response::bandShelf, { { 0, 1000, 1, 1.0 / 16, 24 }, { 0, 3000, 1, 1, -24 }, { 0, 80, 1, 16, 9 } } },
        { Response::allPass, { { 0, 1000, 1.0 / 16 }, { 0, 8000, 0.7071 }, { 0, 150, 16 } } },
    };
    const double sampleRates[] { 8000, 22050, 44100, 48000, 96000, 192000, 384000 };
    // None is 1: at its cutoff the band stop's gain is zero, which has no finite value in
    // decibels.
    const double probes[] { 0.31, 0.77, 1.37, 2.9 }; // test frequencies as multiples of the cutoff

    for (const auto& shapes : table)
    {
        const auto& fc = caseFor (shapes.response);
        for (const double fs : sampleRates)
            for (auto settings : shapes.settings)
            {
                if (settings.fc > 0.45 * fs) // the Nyquist guard's ground, checked on its own
                    continue;
                settings.fs = fs;
                const auto ref = textbook (shapes.response, settings);
                // The number of samples until the slowest pole has decayed to 1e-10, plus a
                // margin. A radius of 0.99 needs 2292, so settle is 2356. The cap bounds the
                // running time when a pole lies very near the unit circle.
                const int settle = std::min (3000000, (int) std::ceil (std::log (1e-10) / std::log (ref.poleRadius())) + 64);
                auto filter = fc.makeMonoI();
                filter->setParams (fc.paramsFor (settings));
                for (const double probe : probes)
                {
                    const double f = probe * settings.fc;
                    // Keeps the tone clear of Nyquist: at 8 kHz the limit is 3600 Hz, so a 3 kHz
                    // cutoff is probed at 2310 Hz but not at 4110 Hz.
                    if (f > 0.45 * fs)
                        continue;
                    const double expected = decibels (std::abs (ref.response (2 * std::numbers::pi * f / fs)));
                    const double measured = decibels (measuredGain (*filter, fs, f, settle));
                    // 0.01 dB is about 0.12 % in amplitude.
                    EXPECT_NEAR (measured, expected, 0.01) << fc.name << " fs " << fs << " fc " << settings.fc << " f " << f;
                }
            }
    }
}

TEST (FilterDesign, DirectFormsAndChannelsAgree)
{
    const auto left = noise (3000, 1), right = noise (3000, 2);
    for (const auto& fc : allFilterCases())
    {
        SCOPED_TRACE (fc.name);
        const auto params = fc.paramsFor ({ 48000, 1500, 3, 0.5, 9, 0.7 });
        auto monoI = fc.makeMonoI(), monoII = fc.makeMonoII(), stereoI = fc.makeStereoI(), stereoII = fc.makeStereoII();
        for (auto* f : { monoI.get(), monoII.get(), stereoI.get(), stereoII.get() })
            f->setParams (params);

        auto mono = left, monoFormII = left;
        auto stereoL = left, stereoR = right, stereoLII = left, stereoRII = right;
        // Odd and even lengths around the silence check's interval, at odd and even offsets: the
        // stereo form takes its frames two at a time.
        const int lengths[] { 1, 2, 3, 31, 32, 33, 65, 300, 7 };
        // One round of lengths adds up to 474 samples, so block starts shift from call to call.
        // The seventh round is cut short, its 65 becoming 54, to end exactly at 3000.
        for (int done = 0, k = 0; done < 3000; ++k)
        {
            const int n = std::min (lengths[(size_t) k % std::size (lengths)], 3000 - done);
            float* m[] { mono.data() + done };
            float* m2[] { monoFormII.data() + done };
            float* s[] { stereoL.data() + done, stereoR.data() + done };
            float* s2[] { stereoLII.data() + done, stereoRII.data() + done };
            monoI->process (n, m);
            monoII->process (n, m2);
            stereoI->process (n, s);
            stereoII->process (n, s2);
            done += n;
        }

        // The right channel, run alone.
        auto alone = right;
        float* a[] { alone.data() };
        auto single = fc.makeMonoI();
        single->setParams (params);
        // One call for all 3000 samples, whereas the stereo filter took them in pieces; the exact
        // match below therefore also shows that the block division does not change the sound.
        single->process (3000, a);

        for (size_t i = 0; i < 3000; ++i)
        {
            // Within one direct form, mono and stereo must agree to the bit. Between the two forms
            // the arithmetic is ordered differently and rounds differently, hence the tolerance
            // there. The assertions are fatal, so the first differing sample ends the test instead
            // of reporting thousands.
            ASSERT_EQ (stereoL[i], mono[i]) << i;
            ASSERT_EQ (stereoR[i], alone[i]) << i;
            ASSERT_NEAR (monoFormII[i], mono[i], 1e-5) << i;
            ASSERT_EQ (stereoLII[i], monoFormII[i]) << i;
        }
    }
}

TEST (FilterDesign, ResetClearsTheStateButKeepsTheSettings)
{
    for (const auto& fc : allFilterCases())
        for (auto make : { fc.makeStereoI, fc.makeStereoII })
        {
            SCOPED_TRACE (fc.name);
            auto filter = make();
            filter->setParams (fc.paramsFor ({ 44100, 800, 8, 0.3, 12, 1 }));
            const auto params = filter->getParams();
            auto l = noise (256, 3), r = noise (256, 4);
            float* ch[] { l.data(), r.data() };
            // Noise through a filter of high Q or narrow bandwidth leaves the state well filled,
            // so a reset that missed part of it would ring into the silent block that follows.
            filter->process (256, ch);
            filter->reset();
            std::fill (l.begin(), l.end(), 0.0f);
            std::fill (r.begin(), r.end(), 0.0f);
            filter->process (256, ch);
            // Exact zero, not merely small: with silent input, anything else could only come from
            // old state.
            EXPECT_TRUE (std::all_of (l.begin(), l.end(), [] (float x) { return x == 0.0f; }));
            EXPECT_TRUE (std::all_of (r.begin(), r.end(), [] (float x) { return x == 0.0f; }));
            EXPECT_EQ (filter->getParams(), params);
        }
}

// Cutoffs at and above Nyquist, at the narrowest and widest settings: every pole stays inside
// the unit circle, and the output stays finite and bounded and does not grow once the input stops.
TEST (FilterDesign, StaysStableAtAndAboveNyquist)
{
    struct Row
    {
        double fs, fc;
    };
    // 22040 Hz is the highest cutoff the slot admits, so at 8 kHz it lies far above the Nyquist
    // frequency of 4000. The last row sits just below Nyquist, 10 Hz short of 22050.
    const Row rows[] { { 8000, 4000 }, { 8000, 22040 }, { 11025, 5512.5 }, { 11025, 22040 }, { 22050, 11025 }, { 22050, 22040 }, { 44100, 22040 } };
    // The leading zeros stand for rate and cutoff, which the loop fills in on its own copy.
    const Settings extremes[] { { 0, 0, 16, 16, 24, 4 }, { 0, 0, 1.0 / 16, 1.0 / 16, -24, 4 }, { 0, 0, 16, 1.0 / 16, 24, 0.25 } };
    const auto input = noise (4096, 5, 1.0f);

    for (const auto& fc : allFilterCases())
        for (const auto& row : rows)
            for (auto settings : extremes)
            {
                settings.fs = row.fs;
                settings.fc = row.fc;
                SCOPED_TRACE (fc.name + " fs " + std::to_string (row.fs) + " fc " + std::to_string (row.fc));
                for (auto make : { fc.makeMonoI, fc.makeMonoII })
                {
                    auto filter = make();
                    filter->setParams (fc.paramsFor (settings));
                    const auto k = filter->getCoefficients();
                    // The poles are the roots of z * z + a1 * z + a2, with a0 already divided out.
                    // The complex root covers conjugate pairs too.
                    const auto root = std::sqrt (std::complex<double> (k.a1 * k.a1 - 4 * k.a2));
                    EXPECT_LT (std::abs ((-k.a1 + root) / 2.0), 1.0);
                    EXPECT_LT (std::abs ((-k.a1 - root) / 2.0), 1.0);

                    std::vector<float> buffer (input);
                    // 4096 samples of full-scale noise, then silence up to 100000.
                    buffer.resize (100000, 0.0f);
                    float* ch[] { buffer.data() };
                    filter->process ((int) buffer.size(), ch);
                    ASSERT_TRUE (std::all_of (buffer.begin(), buffer.end(), [] (float y) { return std::isfinite (y); }));
                    const auto peak = [&] (size_t from, size_t to) {
                        float p = 0;
                        for (size_t i = from; i < to; ++i)
                            p = std::max (p, std::abs (buffer[i]));
                        return p;
                    };
                    EXPECT_LT (peak (0, buffer.size()), 1000.0f);
                    // Two stretches of 20000 samples, both after the input has ended: the late one
                    // may not be louder than the early one. Less-or-equal lets a tail that is
                    // already zero in both pass.
                    EXPECT_LE (peak (80000, 100000), peak (4096, 24096));
                }
            }
}

// After the input falls silent the state is cleared well before the denormal range: the output
// reaches exact zero and never passes through subnormal numbers on the way, also while a smoothed
// design is kept moving.
TEST (FilterDesign, SilenceEndsInExactZeroWithoutDenormals)
{
    for (const auto& fc : allFilterCases())
        for (const int kind : { 0, 1, 2 })
        {
            SCOPED_TRACE (fc.name + " " + std::to_string (kind));
            // The three kinds cover stereo form I, mono form II and a smoothed stereo design, each
            // a different processing path.
            auto filter = kind == 0 ? fc.makeStereoI() : kind == 1 ? fc.makeMonoII() : fc.makeSmoothedStereo (1024);
            filter->setParams (fc.paramsFor ({ 44100, 1000, 2, 1, 12, 1 }));
            auto l = noise (512, 6), r = noise (512, 7);
            float* ch[] { l.data(), r.data() };
            filter->process (512, ch);
            bool sawSubnormal = false;
            for (int block = 0; block < 400; ++block)
            {
                // A new cutoff before every block keeps the smoothed design from resting on fixed
                // coefficients.
                if (kind == 2)
                    filter->setParamById (Dsp::ParamId::frequency, block % 2 == 0 ? 700 : 1500);
                // Processing is in place, so the buffers hold the last output and must be cleared
                // to feed silence again.
                std::fill (l.begin(), l.end(), 0.0f);
                std::fill (r.begin(), r.end(), 0.0f);
                filter->process (512, ch);
                // A single subnormal sample anywhere in the 400 blocks is enough to fail, even if
                // the output reaches zero later.
                for (size_t i = 0; i < 512; ++i)
                    sawSubnormal |= std::fpclassify (l[i]) == FP_SUBNORMAL || std::fpclassify (r[i]) == FP_SUBNORMAL;
            }
            EXPECT_FALSE (sawSubnormal);
            // Looks at the last block, after some 200000 silent samples. Only the left channel is
            // checked, as the mono filter never writes the right.
            EXPECT_TRUE (std::all_of (l.begin(), l.end(), [] (float x) { return x == 0.0f; }));
        }
}
