#include "editor/AutoFilterUI.h"

#include "dsp/AutoFilterProcessor.h"

AutoFilterUI::AutoFilterUI (AutoFilterProcessor& p) : processor (p)
{
    setName ("tt filter control");
    setWantsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::focusContainer);
    setRepaintsOnMouseActivity (true);

    for (int i = 0; i < processor.getNumParams(); ++i)
        addAndMakeVisible (sliders.add (new QM_Slider (processor.getParam (i))));

    chart = std::make_unique<BrickWallChart> (&processor);
    addAndMakeVisible (*chart);
    chart->syncFilterTypeSelector();
    chart->freqParam = processor.getParam (AutoFilterProcessor::freqParam);
    chart->resParam = processor.getParam (AutoFilterProcessor::resParam);

    BrickWallChart::addFilterTypeIcons (typeSelector);
    addChildComponent (typeSelector);
    typeSelector.addChangeListener (this);
    typeSelector.setVisible (false);

    graph = std::make_unique<WaveGeneratorGraph> (&processor.lfo.oscillator);
    graph->xParam = processor.lfo.getParam (WaveGenProcessor::freqIndex);
    graph->yParam = processor.lfo.getParam (WaveGenProcessor::ampIndex);
    addAndMakeVisible (*graph);
    graph->waveSelector.setSelectedIndex (processor.lfo.oscillator.getWaveType(), juce::dontSendNotification);
    graph->waveSelector.setVisible (true);
    graph->selectorFades = true;

    processor.addChangeListener (this);
    setSize (500, 250);
    refresh();
}

AutoFilterUI::~AutoFilterUI()
{
    typeSelector.removeChangeListener (this);
    processor.removeChangeListener (this);
    sliders.clear();
    graph.reset();
    chart.reset();
}

void AutoFilterUI::refresh()
{
    for (int i = 0; i < sliders.size(); ++i)
        sliders[i]->setName (processor.getParam (i)->getName (10));

    const int wave = processor.lfo.oscillator.getWaveType();
    if (wave >= 0)
        graph->waveSelector.setSelectedIndex (wave, juce::dontSendNotification);

    const int index = BrickWallChart::indexForType (processor.getFilterType());
    if (index >= 0)
        typeSelector.setSelectedIndex (index, juce::dontSendNotification);
}

void AutoFilterUI::resized()
{
    const int W = getWidth(), H = getHeight();
    const auto slider = [this] (int i) { return i < sliders.size() ? sliders[i] : nullptr; };
    const auto place = [&] (int i, juce::Rectangle<int> r)
    {
        if (auto* s = slider (i))
            s->setBounds (r);
    };

    chart->setBounds (15, 0, (int) ((float) (2 * W / 3) - 15.0f - 5.0f), (int) ((float) H - 15.0f));
    const auto c = chart->getBounds();
    typeSelector.setBounds (c.getX() + c.getWidth() / 2 - 50, c.getY() - 15, 100, 15);
    typeSelector.toFront (false);
    place (AutoFilterProcessor::resParam, { c.getX() - 15, c.getY(), 15, c.getHeight() });
    place (AutoFilterProcessor::freqParam, { c.getX(), c.getBottom(), c.getWidth(), 15 });

    const int gx = (int) ((float) (int) ((float) c.getRight() + 4.0f) + 15.0f);
    graph->setBounds (gx, 0, W - gx, H / 3);
    const auto gr = graph->getBounds();
    place (AutoFilterProcessor::lfoAmpParam, { gx - 15, gr.getY(), 15, gr.getHeight() });
    place (AutoFilterProcessor::lfoFreqParam, { gr.getX(), gr.getBottom(), gr.getWidth(), 15 });
    const int half = gr.getWidth() / 2;
    place (AutoFilterProcessor::lfoWarpParam, { gr.getX(), gr.getBottom() + 15, half, 15 });
    place (AutoFilterProcessor::lfoPhaseParam, { gr.getX() + half, gr.getBottom() + 15, half, 15 });
    place (AutoFilterProcessor::mixParam, { gr.getX() - 15, c.getBottom(), gr.getWidth() + 15, 15 });
}

void AutoFilterUI::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &typeSelector)
    {
        const int index = typeSelector.getSelectedIndex();
        const int type = BrickWallChart::typeForIndex (index);
        if (index >= 0 && index < typeSelector.getNumIcons() && type != processor.getFilterType())
            processor.setFilterType (type);
        refresh();
        chart->repaint();
    }
    else if (source == &processor)
    {
        refresh();
    }
}
