/*
 * Binds each response to its design's slot identifiers, filter factories and coefficient function,
 * so that one test body can run over many designs. A test states its wishes as Settings; paramsFor
 * turns them into slot values for a design, and textbook turns the same Settings into reference
 * coefficients. makeFilterCase derives an entry from the design type, and allFilterCases keeps the
 * finished list for the whole run.
 */
#pragma once

// The nine responses as a table for the filter tests, with a textbook reference for each: the
// cookbook's closed forms written out plainly, independent of the designs under test.

#include "dsp/FilterDesign.h"

#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace plovix::test
{

enum class Response
{
    lowPass,
    highPass,
    bandPass1,
    bandPass2,
    bandStop,
    lowShelf,
    highShelf,
    bandShelf,
    allPass
};

// Slot values by meaning; each response reads the ones it has.
struct Settings
{
    // Tests fill this by position, so the order of the fields matters. A short list keeps the
    // later defaults: { 48000, 3000, 4 } sets fs, fc and q and leaves bw 1, gain -6 and slope 1.
    double fs = 44100.0, fc = 1000.0, q = 0.7071, bw = 1.0, gain = -6.0, slope = 1.0;
};

struct Textbook
{
    // Not normalised: a0 is rarely 1, so both methods below divide by it.
    double b0, b1, b2, a0, a1, a2;

    // w is in radians per sample, 2 pi f / fs. At w = 0 the low pass gives 2 (1 - c) / (2 - 2c) =
    // 1.
    std::complex<double> response (double w) const
    {
        const auto z1 = std::polar (1.0, -w), z2 = z1 * z1;
        return (b0 + b1 * z1 + b2 * z2) / (a0 + a1 * z1 + a2 * z2);
    }

    // Largest pole radius.
    double poleRadius() const
    {
        // Complex arithmetic lets one formula serve both real poles and conjugate pairs, where the
        // root's argument is negative.
        const std::complex<double> p = a1 / a0, q = a2 / a0;
        const auto root = std::sqrt (p * p - 4.0 * q);
        return std::max (std::abs ((-p + root) / 2.0), std::abs ((-p - root) / 2.0));
    }
};

inline Textbook textbook (Response r, const Settings& s)
{
    const double w0 = 2.0 * std::numbers::pi * s.fc / s.fs, c = std::cos (w0), sn = std::sin (w0);
    // A is the square root of the amplitude gain, hence 40 and not 20: 24 dB gives A near 3.98,
    // and a band shelf reaches A * A, near 15.85, at its centre.
    const double A = std::pow (10.0, s.gain / 40.0);
    const double alphaQ = sn / (2.0 * s.q);
    const double alphaBW = sn * std::sinh (std::log (2.0) / 2.0 * s.bw * w0 / sn);
    // A slope above 1 limits the gain, or the root's argument turns negative and the result is
    // NaN. Slope 4 allows about 13.8 dB either way; the magnitude table pairs it with 6 and -9.
    const double alphaS = sn / 2.0 * std::sqrt ((A + 1.0 / A) * (1.0 / s.slope - 1.0) + 2.0);
    const double sqA2 = 2.0 * std::sqrt (A) * alphaS;
    switch (r)
    {
        case Response::lowPass: return { (1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alphaQ, -2 * c, 1 - alphaQ };
        case Response::highPass: return { (1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alphaQ, -2 * c, 1 - alphaQ };
        case Response::bandPass1: return { sn / 2, 0, -sn / 2, 1 + alphaBW, -2 * c, 1 - alphaBW };
        case Response::bandPass2: return { alphaBW, 0, -alphaBW, 1 + alphaBW, -2 * c, 1 - alphaBW };
        case Response::bandStop: return { 1, -2 * c, 1, 1 + alphaBW, -2 * c, 1 - alphaBW };
        case Response::allPass: return { 1 - alphaQ, -2 * c, 1 + alphaQ, 1 + alphaQ, -2 * c, 1 - alphaQ };
        case Response::bandShelf:
            return { 1 + alphaBW * A, -2 * c, 1 - alphaBW * A, 1 + alphaBW / A, -2 * c, 1 - alphaBW / A };
        case Response::lowShelf:
            return { A * ((A + 1) - (A - 1) * c + sqA2), 2 * A * ((A - 1) - (A + 1) * c), A * ((A + 1) - (A - 1) * c - sqA2),
                     (A + 1) + (A - 1) * c + sqA2, -2 * ((A - 1) + (A + 1) * c), (A + 1) + (A - 1) * c - sqA2 };
        case Response::highShelf:
            return { A * ((A + 1) + (A - 1) * c + sqA2), -2 * A * ((A - 1) + (A + 1) * c), A * ((A + 1) + (A - 1) * c - sqA2),
                     (A + 1) - (A - 1) * c + sqA2, 2 * ((A - 1) - (A + 1) * c), (A + 1) - (A - 1) * c - sqA2 };
    }
    return {};
}

struct FilterCase
{
    std::string name;
    Response response;
    std::vector<int> slotIds;
    // Every call builds a new filter owned by the caller, so no state passes between uses.
    std::function<std::unique_ptr<Dsp::Filter>()> makeMonoI, makeMonoII, makeStereoI, makeStereoII;
    std::function<std::unique_ptr<Dsp::Filter> (int transition)> makeSmoothedStereo, makeSmoothedMonoII;
    std::function<Dsp::BiquadCoefficients (const Dsp::Params&)> exact;

    // The design's slot values for the settings, in slot order.
    Dsp::Params paramsFor (const Settings& s) const
    {
        // Slots the design lacks stay 0, which is why expected values for three-slot designs end
        // in 0.
        Dsp::Params p {};
        for (size_t i = 0; i < slotIds.size(); ++i)
        {
            const int id = slotIds[i];
            // Any identifier not named here falls through to the slope, so a new kind of slot
            // needs its own branch.
            p[i] = id == Dsp::ParamId::sampleRate ? s.fs
                 : id == Dsp::ParamId::frequency  ? s.fc
                 : id == Dsp::ParamId::q          ? s.q
                 : id == Dsp::ParamId::bandwidth  ? s.bw
                 : id == Dsp::ParamId::gain       ? s.gain
                                                  : s.slope;
        }
        return p;
    }
};

// The lambdas capture nothing, as the design is part of their type. Nothing ties r to D, so the
// caller must pair them correctly.
template <class D>
FilterCase makeFilterCase (Response r)
{
    FilterCase fc;
    fc.name = D::name;
    fc.response = r;
    for (const auto& slot : D::slots)
        fc.slotIds.push_back (slot.id);
    fc.makeMonoI = [] { return std::make_unique<Dsp::FilterDesign<D, 1, Dsp::DirectFormI>>(); };
    fc.makeMonoII = [] { return std::make_unique<Dsp::FilterDesign<D, 1, Dsp::DirectFormII>>(); };
    fc.makeStereoI = [] { return std::make_unique<Dsp::FilterDesign<D, 2, Dsp::DirectFormI>>(); };
    fc.makeStereoII = [] { return std::make_unique<Dsp::FilterDesign<D, 2, Dsp::DirectFormII>>(); };
    fc.makeSmoothedStereo = [] (int n) { return std::make_unique<Dsp::SmoothedFilterDesign<D, 2, Dsp::DirectFormI>> (n); };
    fc.makeSmoothedMonoII = [] (int n) { return std::make_unique<Dsp::SmoothedFilterDesign<D, 1, Dsp::DirectFormII>> (n); };
    fc.exact = [] (const Dsp::Params& p) { return Dsp::RBJ::exactCoefficients<D> (p); };
    return fc;
}

inline const std::vector<FilterCase>& allFilterCases()
{
    using namespace Dsp::RBJ::Design;
    // Built on the first call and kept until the program ends, so callers may hold references to
    // entries.
    static const std::vector<FilterCase> cases {
        makeFilterCase<LowPass> (Response::lowPass),     makeFilterCase<HighPass> (Response::highPass),
        makeFilterCase<BandPass1> (Response::bandPass1), makeFilterCase<BandPass2> (Response::bandPass2),
        makeFilterCase<BandStop> (Response::bandStop),   makeFilterCase<LowShelf> (Response::lowShelf),
        makeFilterCase<HighShelf> (Response::highShelf), makeFilterCase<BandShelf> (Response::bandShelf),
        makeFilterCase<AllPass> (Response::allPass),
    };
    return cases;
}

} // namespace plovix::test
