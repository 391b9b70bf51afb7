/*
 * Builds one slider per parameter index from mode to release slope, so index order is column
 * order, and lays them out under the graph.
 */
#include "editor/EnvFollowerUI.h"

#include "frame/PlovixProcessor.h"

EnvFollowerUI::EnvFollowerUI (PlovixProcessor& p)
    : envelopeGraph (&p.getFollowerDisplays(), nullptr)
{
    for (int i = PlovixProcessor::modeIndex; i <= PlovixProcessor::releaseSlopeIndex; ++i)
        addAndMakeVisible (sliders.add (new QM_Slider (p.getParam (i), &p.getModulations(), &p.getLearners())));
    addAndMakeVisible (envelopeGraph);
}

EnvFollowerUI::~EnvFollowerUI()
{
    removeChildComponent (&envelopeGraph);
    sliders.clear();
}

void EnvFollowerUI::resized()
{
    const int W = getWidth(), H = getHeight();
    envelopeGraph.setBounds (0, 0, W, H / 2);
    if (sliders.isEmpty())
        return;

    // Whole pixels only: 400 across 7 sliders gives 57 each and leaves 1 unused at the right.
    const int w = W / sliders.size();
    for (int i = 0; i < sliders.size(); ++i)
        sliders[i]->setBounds (i * w, H / 2, w, H / 2);
}
