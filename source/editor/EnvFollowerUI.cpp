#include "editor/EnvFollowerUI.h"

#include "dsp/EnvFollowerProcessor.h"

EnvFollowerUI::EnvFollowerUI (EnvFollowerProcessor& p)
    : processor (p), envelopeGraph (&p, nullptr)
{
    for (int i = 0; i < processor.getNumParams(); ++i)
        addAndMakeVisible (sliders.add (new QM_Slider (processor.getParam (i))));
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

    const int w = W / sliders.size();
    for (int i = 0; i < sliders.size(); ++i)
        sliders[i]->setBounds (i * w, H / 2, w, H / 2);
}
