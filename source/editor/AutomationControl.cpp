/*
 * Lets the user edit the automator picked in the list. A selection there broadcasts a change, and
 * the page answers by handing that automator's value stores to its own depth, rate, skew and phase
 * parameters. Sliders and graph therefore stay attached to the same parameter objects while the
 * values behind them are swapped. The graph points at the rate and depth parameters too, so a drag
 * in it and a move of those sliders write the same stores.
 */
#include "editor/AutomationControl.h"

#include "dsp/WaveGenerator.h"
#include "frame/InternalPlugin.h"
#include "parameters/ParameterAutomator.h"
#include "ui_kit/PanelDrawing.h"
#include "ui_kit/ParameterEditor.h"
#include "ui_kit/ThemeColourId.h"
#include "ui_kit/WaveformComboBox.h"

#include <cmath>

AutomationControl::AutomationControl()
{
    setShiftFactors (-0.1f, 1.05f);

    setName ("Automation");
    copyAllExplicitColoursTo (graph);
    graph.waveSelector.setVisible (true);
    graph.selectorFades = true;

    addAndMakeVisible (rangeSlider);
    rangeSlider.setName ("%");
    rangeSlider.updateNameLabel();
    rangeParam.setName ("Spectrum");
    rangeParam.setRange (0.0f, 100.0f);
    // Blue until an automator's depth takes its place.
    rangeSlider.setLook ({ juce::Colour (0xff0000ff), {} });

    // The same rate ranges as an automator's own rate, so the slider reads alike bound or not.
    addAndMakeVisible (freqSlider);
    freqSlider.setName ("Freq");
    freqParam.setName ("Freq");
    freqParam.setUnits ("Hz");
    freqParam.setRange (0.1f, 10.0f);
    // The skew exponent puts 1/2 at the middle of the slider: 0.12156863 of the way from 1/64 to 4
    // is 0.5, and raising that proportion to this power gives 0.5.
    freqParam.getValueObject()->setRangeSet (ParameterValueObject::beatSet, { 1.0f / 64.0f, 4.0f, 0.0f, std::log (0.5f) / std::log (0.12156863f) });
    freqParam.getValueObject()->setBeatQuantisation (5);

    addAndMakeVisible (baseSlider);
    baseSlider.setName ("Value");
    baseParam.setName ("Base");

    addAndMakeVisible (skewSlider);
    skewParam.setRange (-100.0f, 100.0f);
    skewParam.setUnits ("%");
    skewParam.setName ("Skew");

    addAndMakeVisible (phaseSlider);
    phaseParam.setName ("Phase");
    phaseParam.setRange (-180.0f, 180.0f);
    phaseParam.setUnits (juce::String (juce::CharPointer_UTF8 ("\xc2\xb0")));

    addAndMakeVisible (list);
    addAndMakeVisible (graph);
    graph.xParam = &freqParam;
    graph.yParam = &rangeParam;

    list.addChangeListener (this);
    graph.waveSelector.addChangeListener (this);
    setSize (620, 320);
}

AutomationControl::~AutomationControl()
{
    // A "Parameter" page opened from a slider here may float on after the page closes.
    for (const auto* own : { &baseParam, &freqParam, &skewParam, &phaseParam, &rangeParam })
        ParameterEditor::closePagesOf (*own);
    // The list is destroyed before the graph and the sliders, so this page must stop listening
    // before any member goes.
    list.removeChangeListener (this);
    graph.waveSelector.removeChangeListener (this);
    // The graph goes after the parameters it points at.
    graph.xParam = nullptr;
    graph.yParam = nullptr;
}

void AutomationControl::setProcessor (InternalPlugin* p)
{
    list.setProcessor (p);
    // The list's change message arrives later, on the message loop; binding here shows the new
    // processor's automator at once.
    bindToSelectedAutomator();
}

void AutomationControl::bindToSelectedAutomator()
{
    // An automator that has lost its target counts as no selection, since the Base slider would
    // have nothing to edit.
    auto* automator = list.getSelectedAutomator();
    auto* target = automator != nullptr ? automator->getTarget() : nullptr;

    if (target == nullptr)
    {
        // Unbound, the Base slider goes back to the page's own parameter too: the parameter it
        // showed last may belong to a processor that is gone.
        currentBaseParam = &baseParam;
        baseSlider.setParam (&baseParam);
        baseSlider.setName ("Value");
        baseSlider.updateNameLabel();

        for (auto* param : { &rangeParam, &freqParam, &skewParam, &phaseParam })
            param->setValueObject (nullptr);

        graph.setSource (nullptr);
        graph.xParam = nullptr;
        graph.yParam = nullptr;
        return;
    }

    currentBaseParam = target;
    baseSlider.setParam (target);
    baseSlider.setName (AutomationList::rowName (*target));
    baseSlider.updateNameLabel();

    // These are the automator's own stores, not copies of their values, so a slider move reaches
    // the automator without passing through this page.
    rangeParam.setValueObject (automator->getDepthStore());
    rangeSlider.setLook ({});
    freqParam.setValueObject (automator->getRateStore());
    skewParam.setValueObject (automator->getSkewStore());
    phaseParam.setValueObject (automator->getPhaseStore());

    auto& waves = automator->getWaveView();
    graph.setSource (&waves);
    // Silent, because this shows the automator's shape; a notification would come back through
    // changeListenerCallback as if the user had chosen it.
    graph.waveSelector.setSelectedIndex (waves.getWaveShape(), juce::dontSendNotification);
    graph.xParam = &freqParam;
    graph.yParam = &rangeParam;

    resized();
}

void AutomationControl::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &graph.waveSelector)
    {
        const auto shape = graph.waveSelector.getSelectedIndex();
        // The range check turns away -1, the index when nothing is chosen, as well as anything
        // past the last shape.
        if (auto* automator = list.getSelectedAutomator(); automator != nullptr && juce::isPositiveAndBelow (shape, WaveformComboBox::numShapes))
            automator->getWaveView().setWaveShape (shape);
    }
    else if (source == &list)
    {
        bindToSelectedAutomator();
    }
}

juce::String AutomationControl::getTooltip()
{
    return "Automation Control\nAutomate this parameter";
}

void AutomationControl::paint (juce::Graphics& g)
{
    // The colours are updated before they are copied, so the list is given this frame's colours
    // rather than the previous ones.
    updateColours();
    copyAllExplicitColoursTo (list);
    if (drawBackground)
        drawRoundedBox (g, getLocalBounds().toFloat(), findColour (panelBackgroundColourId));
}

void AutomationControl::resized()
{
    const auto W = getWidth(), H = getHeight();

    // Never taller than two thirds of the width: shrink, and lay out on the resize that follows.
    if ((float) H > 0.66f * (float) W)
    {
        // setSize calls resized again before it returns. The cast rounds down, so the new height
        // passes the check and the nesting ends there: at 620 by 500 the height becomes 409.
        setSize (W, (int) ((float) W * 0.66f));
        return;
    }

    const auto m = juce::jmin (H - 8, W - 8);
    const auto d = W / 2 - 4;
    if (m < 30 || d < 30)
        return;

    // The graph and rate slider take about two thirds of the height, and two slider rows of a
    // sixth each fill the rest. At 620 by 320 the graph is 288 by 192, the Base slider starts at y
    // 213 and the skew row ends at 317.
    graph.setBounds (17, 4, d - 18, 2 * H / 3 - 21);
    freqSlider.setBounds (graph.getX(), graph.getBottom(), graph.getWidth(), 13);
    rangeSlider.setBounds (graph.getX() - 13, graph.getY(), 13, graph.getHeight());
    baseSlider.setBounds (4, freqSlider.getBottom() + 4, d - 4, m / 6);
    skewSlider.setBounds (4, baseSlider.getBottom(), (d - 4) / 2, m / 6);
    phaseSlider.setBounds (skewSlider.getRight(), skewSlider.getY(), skewSlider.getWidth(), m / 6);

    const auto listX = graph.getRight() + 4;
    list.setBounds (listX, 4, W - listX - 8, H - 8);
}
