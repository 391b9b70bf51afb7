/*
 * Binds sliders, a response chart and an LFO graph to the processor's parameters and keeps two
 * selectors in step with it. The controls hold parameters and views taken from the processor,
 * which must therefore outlive the panel. News from the processor comes by its change message and
 * by a 100 ms poll of its type-change count; both end in refresh(), which sets the selectors
 * silently so that nothing is written back.
 */
#include "editor/AutoFilterUI.h"

#include "frame/PlovixProcessor.h"

namespace
{
// The product's parameter of each slider.
constexpr int sliderParams[] = { PlovixProcessor::mixIndex,     PlovixProcessor::freqIndex,      PlovixProcessor::resIndex,
                                 PlovixProcessor::lfoFreqIndex, PlovixProcessor::lfoAmountIndex, PlovixProcessor::warpIndex,
                                 PlovixProcessor::phaseIndex };
// Checks the count only; the order must follow the Slider enum, since refresh() and resized() use
// the same index for parameter and slider.
static_assert (std::size (sliderParams) == AutoFilterUI::numSliders);
} // namespace

AutoFilterUI::AutoFilterUI (PlovixProcessor& p) : processor (p)
{
    setName ("tt filter control");
    setWantsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::focusContainer);
    setRepaintsOnMouseActivity (true);

    for (const auto index : sliderParams)
        addAndMakeVisible (sliders.add (new QM_Slider (processor.getParam (index), &processor.getModulations(), &processor.getLearners())));

    chart = std::make_unique<BrickWallChart> (&processor.getFilterView());
    addAndMakeVisible (*chart);
    chart->syncFilterTypeSelector();
    chart->freqParam = processor.getParam (PlovixProcessor::freqIndex);
    chart->resParam = processor.getParam (PlovixProcessor::resIndex);

    BrickWallChart::addFilterTypeIcons (typeSelector);
    addChildComponent (typeSelector);
    typeSelector.addChangeListener (this);
    typeSelector.setVisible (false);

    graph = std::make_unique<WaveGeneratorGraph> (&processor.getLfoView());
    graph->xParam = processor.getParam (PlovixProcessor::lfoFreqIndex);
    graph->yParam = processor.getParam (PlovixProcessor::lfoAmountIndex);
    addAndMakeVisible (*graph);
    graph->waveSelector.setSelectedIndex (processor.getLfoWave(), juce::dontSendNotification);
    graph->waveSelector.setVisible (true);
    graph->selectorFades = true;

    processor.addChangeListener (this); // message thread
    // Triggers resized(), which dereferences the chart and the graph, so both must exist by now.
    setSize (500, 250);
    refresh();
    startTimer (100);
}

AutoFilterUI::~AutoFilterUI()
{
    // The timer and the change messages lead to refresh(), which uses the sliders and the graph,
    // so they are cut off before those are destroyed.
    stopTimer();
    typeSelector.removeChangeListener (this);
    processor.removeChangeListener (this);
    sliders.clear();
    graph.reset();
    chart.reset();
}

void AutoFilterUI::refresh()
{
    for (int i = 0; i < sliders.size(); ++i)
        sliders[i]->setName (processor.getParam (sliderParams[i])->getName (10));

    const int wave = processor.getLfoWave();
    if (wave >= 0)
        graph->waveSelector.setSelectedIndex (wave, juce::dontSendNotification);

    // Read before the type, so that a change counted after this line still differs at the next
    // tick and brings another refresh. A negative index leaves the selector on its last choice.
    shownTypeChanges = processor.getFilterTypeChanges();
    const int index = BrickWallChart::indexForType (processor.getFilterType());
    if (index >= 0)
        typeSelector.setSelectedIndex (index, juce::dontSendNotification);
}

void AutoFilterUI::timerCallback()
{
    // A response chosen on the chart or brought by a state.
    if (processor.getFilterTypeChanges() != shownTypeChanges)
        refresh();
}

void AutoFilterUI::resized()
{
    const int W = getWidth(), H = getHeight();
    const auto place = [this] (int i, juce::Rectangle<int> r)
    {
        if (auto* s = sliders[i])
            s->setBounds (r);
    };

    // At 500 x 250 the chart is 333 - 20 = 313 wide and 235 high from x = 15, which leaves
    // 15-pixel strips at its left and below it for the two sliders.
    chart->setBounds (15, 0, (int) ((float) (2 * W / 3) - 15.0f - 5.0f), (int) ((float) H - 15.0f));
    const auto c = chart->getBounds();
    typeSelector.setBounds (c.getX() + c.getWidth() / 2 - 50, c.getY() - 15, 100, 15);
    typeSelector.toFront (false);
    place (resSlider, { c.getX() - 15, c.getY(), 15, c.getHeight() });
    place (freqSlider, { c.getX(), c.getBottom(), c.getWidth(), 15 });

    // In the same example the chart ends at 328, so the graph starts at 347 and measures 153 x 83.
    // Half of 153 is 76, so one pixel stays unused to the right of the phase slider.
    const int gx = (int) ((float) (int) ((float) c.getRight() + 4.0f) + 15.0f);
    graph->setBounds (gx, 0, W - gx, H / 3);
    const auto gr = graph->getBounds();
    place (lfoAmountSlider, { gx - 15, gr.getY(), 15, gr.getHeight() });
    place (lfoFreqSlider, { gr.getX(), gr.getBottom(), gr.getWidth(), 15 });
    const int half = gr.getWidth() / 2;
    place (warpSlider, { gr.getX(), gr.getBottom() + 15, half, 15 });
    place (phaseSlider, { gr.getX() + half, gr.getBottom() + 15, half, 15 });
    place (mixSlider, { gr.getX() - 15, c.getBottom(), gr.getWidth() + 15, 15 });
}

void AutoFilterUI::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &typeSelector)
    {
        const int index = typeSelector.getSelectedIndex();
        const int type = BrickWallChart::typeForIndex (index);
        // An index outside the icons never reaches the processor, and a type that is already set
        // is not written again.
        if (index >= 0 && index < typeSelector.getNumIcons() && type != processor.getFilterType())
            processor.setFilterType (type);
        refresh();
        chart->repaint();
    }
    else if (source == static_cast<juce::ChangeBroadcaster*> (&processor))
    {
        refresh();
    }
}
