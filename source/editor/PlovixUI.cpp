/*
 * Builds the controls once in the constructor, binds each to a parameter or view of the processor,
 * and afterwards only lays them out. One flag, complete, is settled before any control exists, and
 * layout, painting and the mode update all test it, because without it the graph pointers are null
 * and the slider array is empty. Sliders are stored in parameter order, so a parameter's index
 * also finds its slider. The look has to be installed before construction.
 */
#include "editor/PlovixUI.h"

#include "editor/ADSR_GenGraph.h"
#include "editor/BrickWallChart.h"
#include "editor/WaveGeneratorGraph.h"
#include "frame/PlovixProcessor.h"
#include "ui_kit/StyleSheet.h"
#include "ui_kit/ThemeColourId.h"

namespace
{
// The count is tested first, so getParam is asked only for indices the processor claims to have. A
// single missing parameter or value object rejects the whole set.
bool hasTwentyParameters (const PlovixProcessor* p)
{
    if (p == nullptr || p->getNumParams() < PlovixProcessor::numParams)
        return false;
    for (int i = 0; i < PlovixProcessor::numParams; ++i)
        if (p->getParam (i) == nullptr || p->getParam (i)->getValueObject() == nullptr)
            return false;
    return true;
}
} // namespace

void PlovixUI::installLook()
{
    ensureStyleSheet();
    if (auto* styleSheet = dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel()))
    {
        const juce::Colour slate (0xff708090);
        // Only the hue and saturation of the slate grey are kept; its brightness is replaced by
        // 0.1, which makes a very dark base of the same tint.
        styleSheet->setColourScheme (juce::Colour::fromHSV (slate.getHue(), slate.getSaturation(), 0.1f, 1.0f), 1.0f, 0.0f);
    }
}

// Members are initialised in the order the class declares them, so complete must stay declared
// before envelopeGraph, whose arguments depend on it. With complete false, p may be null and is
// not dereferenced.
PlovixUI::PlovixUI (PlovixProcessor* p)
    : processor (p),
      complete (hasTwentyParameters (p)),
      envelopeGraph (complete ? &p->getFollowerDisplays() : nullptr, complete ? p->getParam (PlovixProcessor::thresholdIndex) : nullptr)
{
    // Sliders without their parameters would each make a stray "none" parameter the host never sees.
    jassert (complete);
    if (! complete)
    {
        setSize (400, 250);
        return;
    }

    modeButton = std::make_unique<QM_Button> (p->getParam (PlovixProcessor::modeIndex), &p->getLearners());

    filterChart = std::make_unique<BrickWallChart> (&p->getFilterView());
    addAndMakeVisible (*filterChart);
    filterChart->syncFilterTypeSelector();

    addAndMakeVisible (envelopeGraph);
    addAndMakeVisible (*modeButton);

    modeButton->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff008000));
    modeButton->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff0000ff));
    modeButton->setTooltip (modeTooltip);

    adsrGraph = std::make_unique<ADSR_GenGraph> (p);
    addAndMakeVisible (*adsrGraph);

    lfoGraph = std::make_unique<WaveGeneratorGraph> (&p->getLfoView());
    lfoGraph->xParam = p->getParam (PlovixProcessor::lfoFreqIndex);
    lfoGraph->yParam = p->getParam (PlovixProcessor::lfoAmountIndex);
    addAndMakeVisible (*lfoGraph);
    const int wave = p->getLfoWave();
    // A negative wave leaves the selector as it was built. A valid one is set without
    // notification, so that showing the present wave doesn't count as a user's change.
    if (wave >= 0)
        lfoGraph->waveSelector.setSelectedIndex (wave, juce::dontSendNotification);
    lfoGraph->waveSelector.setVisible (true);
    lfoGraph->selectorFades = true;

    // The array owns the sliders, and slot i holds parameter i. The knob loop, the stage names and
    // resized() all look sliders up by parameter index, so nothing may be inserted or skipped
    // here.
    for (int i = 0; i < PlovixProcessor::numParams; ++i)
        addAndMakeVisible (sliders.add (new QM_Slider (p->getParam (i), &p->getModulations(), &p->getLearners())));

    for (int i = PlovixProcessor::mixModIndex; i <= PlovixProcessor::lfoAmpModIndex; ++i)
        sliders[i]->knobMode = true;

    const char* stageNames[] = { "A", "D", "S", "R" };
    for (int i = 0; i < 4; ++i)
    {
        auto* s = sliders[PlovixProcessor::attackIndex + i];
        s->setName (stageNames[i]);
        s->updateNameLabel();
    }

    filterChart->freqParam = p->getParam (PlovixProcessor::freqIndex);
    filterChart->resParam = p->getParam (PlovixProcessor::resIndex);

    // The mode's name and the switches of "Decay" and "Sustain", as the mode is now.
    p->followMode();

    // Must stay last: setSize calls resized() at once, and that dereferences the graphs, the mode
    // button and the sliders.
    setSize (400, 250);
}

PlovixUI::~PlovixUI()
{
    modeButton.reset();
    lfoGraph.reset();
    filterChart.reset();
    adsrGraph.reset();
    sliders.clear();
}

// This also runs while the panel is put together off screen; isShowing() holds the update back
// until the panel and all its parents are visible on the desktop.
void PlovixUI::parentHierarchyChanged()
{
    if (complete && isShowing())
        processor->followMode();
}

void PlovixUI::paint (juce::Graphics& g)
{
    if (complete)
        return;

    g.setColour (findColour (foregroundColourId, true).withAlpha (1.0f));
    g.setFont (16.0f);
    g.drawFittedText (missingParametersNotice, getLocalBounds().reduced (12), juce::Justification::centred, 3);
}

void PlovixUI::resized()
{
    if (! complete)
        return;

    // Each block is placed from the edges of those before it, so the order matters. At 400 x 250
    // the envelope graph is (15, 0, 133, 166), the knobs start at x = 152 with 66 x 50 each, the
    // mode button covers y = 170 to 185 and the ADSR graph y = 185 to 235, above its 15 px
    // sliders.
    const int W = getWidth(), H = getHeight();
    const auto slider = [this] (int index) -> QM_Slider& { return *sliders[index]; };

    envelopeGraph.setBounds (15, 0, W / 3, 2 * H / 3);
    const auto G = envelopeGraph.getBounds();
    slider (PlovixProcessor::thresholdIndex).setBounds (0, G.getY(), 15, G.getHeight());

    const int K = G.getRight() + 4, Q = H / 5;
    for (int i = 0; i < 5; ++i)
        slider (PlovixProcessor::mixModIndex + i).setBounds (K, i * Q, W / 6, Q);

    modeButton->setBounds (0, G.getBottom() + 4, G.getWidth() + 15, 15);
    modeButton->toFront (false);
    const auto M = modeButton->getBounds();

    adsrGraph->setBounds (0, M.getBottom(), G.getRight(), H - 15 - M.getBottom());
    const auto E = adsrGraph->getBounds();
    // The four stage sliders share the graph's width: 148 px gives 37 each, at x = 0, 37, 74 and
    // 111.
    const float q = (float) E.getWidth() * 0.25f;
    for (int i = 0; i < 4; ++i)
        slider (PlovixProcessor::attackIndex + i).setBounds ((int) ((float) i * q), E.getBottom(), (int) q, 15);

    auto& res = slider (PlovixProcessor::resIndex);
    res.setBounds (slider (PlovixProcessor::freqModIndex).getRight() + 4, 0, 15, 2 * H / 3 - 15);

    filterChart->setBounds (res.getRight(), 0, W - res.getRight() - 15 - 4, 2 * H / 3 - 15);
    const auto C = filterChart->getBounds();
    auto& base = slider (PlovixProcessor::freqIndex);
    base.setBounds (C.getX(), C.getBottom(), C.getWidth(), 15);

    const int lfoTop = base.getBottom() + 4;
    // The 30 px held back at the bottom are two slider rows of 15: the frequency, then warp and
    // phase side by side.
    lfoGraph->setBounds (C.getX(), lfoTop, C.getWidth(), H - lfoTop - 30);
    const auto L = lfoGraph->getBounds();
    slider (PlovixProcessor::lfoFreqIndex).setBounds (L.getX(), L.getBottom(), L.getWidth(), 15);
    slider (PlovixProcessor::lfoAmountIndex).setBounds (L.getX() - 15, L.getY(), 15, L.getHeight());
    slider (PlovixProcessor::warpIndex).setBounds (L.getX(), L.getBottom() + 15, L.getWidth() / 2, 15);
    slider (PlovixProcessor::phaseIndex).setBounds (L.getX() + L.getWidth() / 2, L.getBottom() + 15, L.getWidth() / 2, 15);

    slider (PlovixProcessor::mixIndex).setBounds (W - 15, 0, 15, H);
}
