/*
 * Builds the graph and the sliders from one processor's parameters and splits the panel between
 * them, graph on top.
 */
#include "editor/LFOUI.h"

#include "frame/PlovixProcessor.h"

LFOUI::LFOUI (PlovixProcessor& p)
    : graph (&p.getLfoView())
{
    for (int i : { PlovixProcessor::lfoFreqIndex, PlovixProcessor::lfoAmountIndex, PlovixProcessor::warpIndex, PlovixProcessor::phaseIndex })
        addAndMakeVisible (sliders.add (new QM_Slider (p.getParam (i), &p.getModulations(), &p.getLearners())));
    addAndMakeVisible (graph);
    graph.xParam = p.getParam (PlovixProcessor::lfoFreqIndex);
    graph.yParam = p.getParam (PlovixProcessor::lfoAmountIndex);
    copyAllExplicitColoursTo (graph);
    graph.waveSelector.setSelectedIndex (p.getLfoWave(), juce::dontSendNotification);
    graph.waveSelector.setVisible (true);
    graph.selectorFades = true;
    setRepaintsOnMouseActivity (true);
    // Comes last because it calls resized(), which needs the sliders to exist.
    setSize (300, 200);
}

LFOUI::~LFOUI()
{
    removeChildComponent (&graph);
    // Deletes the sliders ahead of the graph, which member order alone would destroy first.
    sliders.clear();
}

void LFOUI::resized()
{
    const int w = getWidth(), h = getHeight();
    graph.setBounds (0, 5, w, h / 2);
    const int n = sliders.size();
    if (n == 0)
        return;

    // The fraction is kept: 302 wide gives 75.5, so columns start at 0, 75, 151 and 226.
    const float b = (float) w / (float) n;
    for (int i = 0; i < n; ++i)
        sliders[i]->setBounds ((int) ((float) i * b), h / 2, (int) b, h / 2);
}
