// Writes the fixtures of tests/fixtures that are missing, through the product's public controls
// as they were before the sections were restructured. Existing fixtures are never written again:
// a new one gets a new name (add it to fixtures::names too). Run by hand, from the build folder:
//   ../tests/support/with-temp-home.sh tests/plovix_tests --gtest_also_run_disabled_tests
//       --gtest_filter=StateFixtures.DISABLED_Record
#include "frame/StateFixtures.h"

#include "parameters/ParameterAutomator.h"

#include <functional>

using namespace plovix::test;
using namespace plovix::test::fixtures;

namespace
{
using P = PlovixProcessor;
using Filter = AutoFilterEngine;
using Wave = WaveGenerator;

// Takes the value in the parameter's own unit, such as 500 for 500 Hz, not the 0 to 1 value a host
// uses. The index must be a valid one, as the pointer is not checked.
void set (P& p, int index, float value) { p.getParam (index)->setRealValue (value); }

void filter (P& p, int type, float freqHz, float res)
{
    // The assertion returns from this helper alone, which is why the helper must return void.
    ASSERT_TRUE (p.setFilterType (type));
    set (p, P::freqIndex, freqHz);
    set (p, P::resIndex, res);
}

// Mode, threshold (dB), attack, decay, release (ms) and sustain (%).
void envelope (P& p, bool trigger, float threshold, float attack, float decay, float sustain, float release)
{
    // Sustain comes before release in the arguments: 5, 100, 30, 80 means 5 ms attack, 100 ms
    // decay, 30 % sustain and 80 ms release. Mode 1 is trigger and 0 is track.
    set (p, P::modeIndex, trigger ? 1.0f : 0.0f);
    set (p, P::thresholdIndex, threshold);
    set (p, P::attackIndex, attack);
    set (p, P::decayIndex, decay);
    set (p, P::sustainIndex, sustain);
    set (p, P::releaseIndex, release);
}

// The filter's LFO: its wave, its rate in Hz or (synced) in measures and its amount (%).
void lfo (P& p, int wave, float rate, float amount, bool synced)
{
    p.setLfoWave (wave);
    auto* freq = p.getParam (P::lfoFreqIndex);
    // Has to come before the rate, which is read in the unit chosen here: 0.25 is a quarter of a
    // measure once synced, but 0.25 Hz otherwise. An unsynced recipe leaves the setting alone and
    // so relies on a fresh product running free.
    if (synced)
        freq->getValueObject()->setBeatQuantisation (3);
    freq->setRealValue (rate);
    set (p, P::lfoAmountIndex, amount);
}

// A running automator on a host parameter around its current value. Its rate and depth are not
// saved: one loaded from a state runs at one measure of the transport and 50 %.
ParameterAutomator& automate (P& p, int index, int wave, float skew, float phase)
{
    // The automator belongs to the product, so the returned reference must not outlive it. Callers
    // use it to change the rate and depth, which are left at their defaults here.
    auto& a = *p.getAutomators().getOrCreate (*p.getParam (index));
    a.getOscillator().setWaveType (wave);
    a.getSkewStore()->setValue (skew);
    a.getPhaseStore()->setValue (phase);
    // Switched on last, once the wave, skew and phase are in place.
    a.setEnabled (true);
    return a;
}

// One fixture to write. The recipe runs on a freshly prepared product and sets just what should
// differ from the defaults, so a changed default also changes what a newly recorded fixture holds.
struct Recipe
{
    // Must equal the entry of fixtures::names at the same position; it also names the files.
    const char* name;
    std::function<void (P&)> apply;
};

const std::vector<Recipe>& recipes()
{
    // Built once and kept, so references to its entries stay valid throughout the run. New recipes
    // go at the end, in step with fixtures::names.
    static const std::vector<Recipe> all {
        { "defaults", [] (P&) {} },
        { "lowpass-trigger-sine-free", [] (P& p) {
              filter (p, Filter::lowPass, 500.0f, 1.2f);
              envelope (p, true, -30.0f, 5.0f, 100.0f, 30.0f, 80.0f);
              lfo (p, Wave::sine, 3.0f, 40.0f, false);
              set (p, P::freqModIndex, 60.0f);
          } },
        { "highpass-track-falling-saw-synced-strip", [] (P& p) {
              filter (p, Filter::highPass, 2000.0f, 0.6f);
              envelope (p, false, -24.0f, 20.0f, 300.0f, 70.0f, 250.0f);
              lfo (p, Wave::fallingSaw, 0.25f, 70.0f, true);
              set (p, P::freqModIndex, -40.0f);
              // Volume and pan are reached through the built-ins and not by a parameter index, so
              // this recipe is the one that puts the channel strip into a fixture.
              p.getBuiltIns().getChannelStrip().volume->setRealValue (-6.0f);
              p.getBuiltIns().getChannelStrip().pan->setRealValue (30.0f);
          } },
        { "bandpass1-trigger-rising-saw-slopes", [] (P& p) {
              filter (p, Filter::bandPass1, 900.0f, 1.8f);
              envelope (p, true, -36.0f, 1.0f, 40.0f, 60.0f, 300.0f);
              set (p, P::attackSlopeIndex, -80.0f);
              set (p, P::releaseSlopeIndex, 70.0f);
              lfo (p, Wave::risingSaw, 6.0f, 25.0f, false);
          } },
        { "bandpass2-track-triangle-synced-warp", [] (P& p) {
              filter (p, Filter::bandPass2, 1500.0f, 0.3f);
              envelope (p, false, -28.0f, 10.0f, 200.0f, 50.0f, 120.0f);
              lfo (p, Wave::triangle, 1.0f, 100.0f, true);
              set (p, P::warpIndex, -70.0f);
              set (p, P::phaseIndex, -120.0f);
              set (p, P::lfoAmpModIndex, 40.0f);
          } },
        { "bandstop-trigger-square-mix-mod", [] (P& p) {
              filter (p, Filter::bandStop, 1200.0f, 1.0f);
              envelope (p, true, -30.0f, 3.0f, 60.0f, 40.0f, 150.0f);
              lfo (p, Wave::square, 1.5f, 50.0f, false);
              set (p, P::mixIndex, 70.0f);
              set (p, P::mixModIndex, -50.0f);
          } },
        { "lowshelf-track-random-walk", [] (P& p) {
              // The wave differs on each run, so outputIsCompared() is false for this name and
              // only a state and a preset are written, with no reference render.
              filter (p, Filter::lowShelf, 300.0f, 1.6f);
              envelope (p, false, -32.0f, 8.0f, 100.0f, 80.0f, 200.0f);
              lfo (p, Wave::randomWalk, 2.0f, 80.0f, false);
          } },
        { "highshelf-trigger-sine-synced-half", [] (P& p) {
              filter (p, Filter::highShelf, 4000.0f, 0.4f);
              envelope (p, true, -26.0f, 2.0f, 150.0f, 20.0f, 60.0f);
              lfo (p, Wave::sine, 0.5f, 60.0f, true);
              set (p, P::phaseIndex, 45.0f);
              set (p, P::warpIndex, 30.0f);
              set (p, P::mixIndex, 55.0f);
              set (p, P::mixModIndex, 40.0f);
          } },
        { "bandshelf-track-triangle-slow", [] (P& p) {
              filter (p, Filter::bandShelf, 800.0f, 1.9f);
              envelope (p, false, -40.0f, 50.0f, 500.0f, 90.0f, 500.0f);
              lfo (p, Wave::triangle, 0.3f, 90.0f, false);
              set (p, P::lfoAmpModIndex, 90.0f);
              set (p, P::freqModIndex, 100.0f);
          } },
        { "allpass-trigger-square-synced-slow-envelope", [] (P& p) {
              filter (p, Filter::allPass, 600.0f, 1.4f);
              // Attack and decay take 400 + 800 = 1200 ms, longer than the one second rendered, so
              // the reference covers an envelope that never settles at its sustain level.
              envelope (p, true, -12.0f, 400.0f, 800.0f, 80.0f, 2000.0f);
              set (p, P::attackSlopeIndex, 40.0f);
              set (p, P::releaseSlopeIndex, -40.0f);
              lfo (p, Wave::square, 2.0f, 75.0f, true);
              set (p, P::mixIndex, 50.0f);
              set (p, P::freqModIndex, -100.0f);
          } },
        { "narrowed-ranges", [] (P& p) {
              envelope (p, true, -30.0f, 10.0f, 120.0f, 40.0f, 150.0f);
              // Each range is narrowed before its value is set, so the value is placed in the
              // range it will be saved with: 1000 Hz within 200 to 5000. Threshold and attack
              // already got values from envelope() and are set again after narrowing for the same
              // reason. The filter type stays at its default.
              p.getParam (P::freqIndex)->setRange (200.0f, 5000.0f);
              set (p, P::freqIndex, 1000.0f);
              p.getParam (P::resIndex)->setRange (0.3f, 1.4f);
              set (p, P::resIndex, 1.0f);
              p.getParam (P::lfoFreqIndex)->setRange (0.5f, 4.0f);
              lfo (p, Wave::sine, 2.0f, 60.0f, false);
              p.getParam (P::mixIndex)->setRange (20.0f, 80.0f);
              set (p, P::mixIndex, 60.0f);
              p.getParam (P::thresholdIndex)->setRange (-60.0f, -20.0f);
              set (p, P::thresholdIndex, -35.0f);
              p.getParam (P::attackIndex)->setRange (1.0f, 200.0f);
              set (p, P::attackIndex, 12.0f);
          } },
        { "automators-base-and-mix", [] (P& p) {
              filter (p, Filter::bandPass1, 1000.0f, 0.8f);
              envelope (p, false, -30.0f, 15.0f, 100.0f, 60.0f, 200.0f);
              // Set before automate() below, because an automator swings around the value its
              // parameter has.
              set (p, P::mixIndex, 60.0f);
              // Free at 2 Hz and 30 % while recorded; saved without them.
              auto& base = automate (p, P::freqIndex, Wave::triangle, 20.0f, 90.0f);
              // Quantisation goes off first so that the 2 is taken as Hz and not as measures. A
              // product that loads the file runs this automator at one measure and 50 % instead,
              // and the reference is rendered from such a product.
              base.getRateStore()->setBeatQuantisation (0);
              base.getRateStore()->setValue (2.0f);
              base.getDepthStore()->setValue (30.0f);
              automate (p, P::mixIndex, Wave::square, 0.0f, -45.0f);
          } },
        { "automators-threshold-and-lfo-amount", [] (P& p) {
              filter (p, Filter::highPass, 700.0f, 1.1f);
              envelope (p, true, -34.0f, 4.0f, 90.0f, 35.0f, 120.0f);
              lfo (p, Wave::sine, 4.0f, 50.0f, false);
              // These swing around the -34 dB and 50 % set just above, with their default rate and
              // depth.
              automate (p, P::thresholdIndex, Wave::sine, -40.0f, 0.0f);
              automate (p, P::lfoAmountIndex, Wave::fallingSaw, 0.0f, -90.0f);
          } },
        { "mods-negative-fast-envelope", [] (P& p) {
              filter (p, Filter::lowPass, 3000.0f, 0.9f);
              envelope (p, true, -20.0f, 0.5f, 10.0f, 10.0f, 20.0f);
              // Both slopes sit at opposite extremes, on an envelope whose attack is half a
              // millisecond.
              set (p, P::attackSlopeIndex, 100.0f);
              set (p, P::releaseSlopeIndex, -100.0f);
              lfo (p, Wave::triangle, 2.0f, 60.0f, false);
              set (p, P::mixModIndex, -80.0f);
              set (p, P::freqModIndex, -70.0f);
              set (p, P::lfoAmpModIndex, -90.0f);
          } },
        { "mods-positive-dry-half-warp-phase", [] (P& p) {
              filter (p, Filter::bandPass2, 400.0f, 1.3f);
              envelope (p, false, -30.0f, 5.0f, 100.0f, 75.0f, 150.0f);
              lfo (p, Wave::risingSaw, 0.125f, 40.0f, true);
              set (p, P::warpIndex, 80.0f);
              set (p, P::phaseIndex, 170.0f);
              set (p, P::mixIndex, 50.0f);
              set (p, P::mixModIndex, 30.0f);
              set (p, P::freqModIndex, 85.0f);
              set (p, P::lfoAmpModIndex, 70.0f);
          } },
        // The envelope moves "Res" and the LFO's rate: today neither reaches the filter or the LFO
        // while no message is delivered, so the reference holds them where the load put them.
        { "envelope-mods-on-res-and-lfo-rate", [] (P& p) {
              filter (p, Filter::lowPass, 800.0f, 0.7f);
              envelope (p, true, -30.0f, 5.0f, 100.0f, 40.0f, 120.0f);
              lfo (p, Wave::sine, 2.0f, 50.0f, false);
              // With these two set, the name is one that outputIsCompared() refuses, so record()
              // stops before it writes a render.
              set (p, P::resModIndex, 70.0f);
              set (p, P::lfoFreqModIndex, -50.0f);
          } },
    };
    return all;
}

// Saves the loaded preset as the save panel does, and gives the file written.
juce::File savePresetAs (P& p, const juce::String& name)
{
    // Taken before the new properties are set, then handed to the merge after them; keep the three
    // steps in this order.
    const auto meta = p.getPresetSession().getLoadedPreset().getMetaTree();
    juce::NamedValueSet values;
    values.set ("name", name);
    // Both name properties carry the fixture's name, as the file is looked up by that name below.
    values.set ("preset_name", name);
    values.set ("tags", "fixture");
    values.set ("group", juce::String());
    values.set ("comments", juce::String());
    // The same pack that loadPreset() in the fixtures header copies a preset into.
    values.set ("pack", "User");
    values.set ("product_name", p.getName());
    values.set ("product_version", PresetFiles::currentVersionText);
    p.getPresetSession().getLoadedPreset().setPresetMetaProperties (values);
    p.getPresetSession().mergePresetInfo (meta);

    EXPECT_TRUE (p.getPresetSession().savePreset());
    // Saving reports success but not the path, so the file is searched for by name and the newest
    // is taken if there are several. The caller checks that it exists.
    return PresetFiles::newestOf (PresetFiles::findPresetFilesNamed (p.getPresetSession().getPresetFolder(), name));
}

// Plays the recipe, saves it as a state and as a preset, then loads each file into a product of
// its own and renders both. The render from the state becomes the reference, after the one from
// the preset has been compared with it.
void record (const Recipe& recipe)
{
    const juce::String name (recipe.name);
    {
        Product t;
        t.p.getPresetStepper().markDefaultPresetRequested();
        recipe.apply (t.p);
        // Saved from a product that is playing, its envelope and automators moving.
        render (t);

        // State and preset are saved with no rendering between them, so both catch the envelope
        // and automators at the same moment.
        juce::MemoryBlock state;
        t.p.getStateInformation (state);
        ASSERT_TRUE (stateFile (name).getParentDirectory().createDirectory());
        ASSERT_TRUE (stateFile (name).replaceWithData (state.getData(), state.getSize()));

        const auto written = savePresetAs (t.p, name);
        ASSERT_TRUE (written.existsAsFile());
        ASSERT_TRUE (presetFile (name).getParentDirectory().createDirectory());
        ASSERT_TRUE (written.copyFileTo (presetFile (name)));
    }

    // What a fresh product plays once it has loaded the files just written; a state and a preset
    // of the same settings play the same.
    juce::MemoryBlock state;
    // Read back from disk, so the reference comes from the file that later tests will load and not
    // from the buffer in memory.
    ASSERT_TRUE (stateFile (name).loadFileAsData (state));
    Reference out;
    {
        // In a block of its own so that this product is gone before the one for the preset is
        // made.
        Product fromState;
        loadState (fromState.p, state);
        // Both channels give 2 * 48000 = 96000 values, reduced to 96000 / 256 = 375 samples and 94
        // energy windows. Since 48000 / 1024 is 46.875, one window spans the end of the left
        // channel and the start of the right.
        out = reduce (render (fromState));
    }
    Product fromPreset;
    loadPreset (fromPreset.p, presetFile (name));
    const auto presetOut = reduce (render (fromPreset));
    // Asked only after both files have been loaded and played, so such a fixture still goes
    // through its load and render once.
    if (! outputIsCompared (name))
        return;

    expectSameOutput (presetOut, out);
    ASSERT_TRUE (renderFile (name).getParentDirectory().createDirectory());
    ASSERT_TRUE (renderFile (name).replaceWithText (toText (out)));
}

// The settings file of a product whose user learnt notes and controllers for a few parameters.
void recordSettings()
{
    const auto written = PluginSettingsFile::fileFor (ProductIdentity::shortName());
    // Clears what an earlier product left, so that this one starts without mappings and the file
    // checked below is its own.
    written.deleteFile();
    {
        // The block matters: the file is written when the product is destroyed, so it cannot be
        // copied before the block ends.
        Product t;
        for (const auto& l : learnt)
        {
            // "Enabled" has no index among the numbered parameters, so -1 selects it through the
            // built-ins.
            auto& param = l.param < 0 ? t.p.getBuiltIns().getEnabled() : *t.p.getParam (l.param);
            // Everything is learnt on channel 1: { resIndex, false, 21 } becomes controller 21,
            // and { modeIndex, true, 60 } becomes note 60. The parameter must have a learner, as
            // the result of find() is used unchecked.
            t.p.getLearners().find (param)->addMapping (MidiMapEntry (l.note ? juce::MidiMessage::noteOn (1, l.number, (juce::uint8) 100)
                                                   : juce::MidiMessage::controllerEvent (1, l.number, 0)));
        }
    }
    // The product wrote it as it closed.
    ASSERT_TRUE (written.existsAsFile());
    ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
    ASSERT_TRUE (written.copyFileTo (settingsFile()));
    // Removed again so that products created later in this home do not start with these mappings.
    written.deleteFile();
}
} // namespace

// The DISABLED_ prefix keeps this out of ordinary runs, which must not write into the fixtures
// folder.
TEST (StateFixtures, DISABLED_Record)
{
    // Checked before the loop, which uses one index for both lists.
    ASSERT_EQ (recipes().size(), std::size (names));
    for (size_t i = 0; i < recipes().size(); ++i)
    {
        const auto& recipe = recipes()[i];
        // Compares the characters; the two names are separate literals, so comparing their
        // pointers would prove nothing.
        ASSERT_STREQ (recipe.name, names[i]);
        // Either file is enough to skip the fixture, so a recorded state or preset is never
        // overwritten.
        if (stateFile (recipe.name).exists() || presetFile (recipe.name).exists())
            continue;

        // Adds the fixture's name to failures reported from inside the helpers, which do not
        // mention it themselves.
        SCOPED_TRACE (recipe.name);
        record (recipe);
        std::printf ("recorded %s\n", recipe.name);
    }

    if (! settingsFile().exists())
        recordSettings();
}
