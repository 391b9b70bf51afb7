#include "editor/LFOUI.h"

#include "dsp/WaveGenProcessor.h"

LFOUI::LFOUI (WaveGenProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p), graph (&p.oscillator)
{
    for (int i = 0; i < processor.getNumParams(); ++i)
        addAndMakeVisible (sliders.add (new QM_Slider (processor.getParam (i))));
    addAndMakeVisible (graph);
    graph.xParam = processor.getParam (WaveGenProcessor::freqIndex);
    graph.yParam = processor.getParam (WaveGenProcessor::ampIndex);
    copyAllExplicitColoursTo (graph);
    graph.waveSelector.setSelectedIndex (processor.oscillator.getWaveType(), juce::dontSendNotification);
    graph.waveSelector.setVisible (true);
    graph.selectorFades = true;
    setRepaintsOnMouseActivity (true);
    setSize (300, 200);
}

LFOUI::~LFOUI()
{
    removeChildComponent (&graph);
    sliders.clear();
}

void LFOUI::resized()
{
    const int w = getWidth(), h = getHeight();
    graph.setBounds (0, 5, w, h / 2);
    const int n = sliders.size();
    if (n == 0)
        return;

    const float b = (float) w / (float) n;
    for (int i = 0; i < n; ++i)
        sliders[i]->setBounds ((int) ((float) i * b), h / 2, (int) b, h / 2);
}
