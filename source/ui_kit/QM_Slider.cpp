#include "ui_kit/QM_Slider.h"

#include "frame/InternalPlugin.h"
#include "parameters/MidiParam.h"
#include "parameters/ParameterLearners.h"
#include "ui_kit/DisplayWindow.h"
#include "ui_kit/PageWindows.h"
#include "ui_kit/ParameterEditor.h"
#include "ui_kit/PointerState.h"
#include "ui_kit/SliderMenu.h"

namespace
{
float clamp01 (float x) noexcept { return juce::jlimit (0.0f, 1.0f, x); }
} // namespace

QM_Slider::QM_Slider (MidiParam* p, const ParameterModulations* m, ParameterLearners* l) : modulations (m), learners (l)
{
    if (p == nullptr)
    {
        ownParam = std::make_unique<MidiParam> ("none", juce::NormalisableRange<float> (0.0f, 1.0f));
        p = ownParam.get();
    }
    param = p;

    juce::Component::setName (param->getName());
    setRepaintsOnMouseActivity (true);
    setOpaque (false);
    setWantsKeyboardFocus (false);
    setFocusContainerType (FocusContainerType::none);

    bindAttachment();
    param->addChangeListener (this);
    // The rate of the live graphs, so one screen update draws them all.
    startTimer (50);

    updateGlow();
    if (! isHeldDown())
        setEnabled (param->isEnabled());
    repaint();
}

QM_Slider::~QM_Slider()
{
    stopTimer();
    param->removeChangeListener (this);
    setComponentEffect (nullptr);
    nameLabel.reset();
    attachment.reset();
}

void QM_Slider::bindAttachment()
{
    attachment.reset();
    attachment = std::make_unique<juce::ParameterAttachment> (*param, [this] (float) { repaint(); });
    attachment->sendInitialUpdate();
}

//==============================================================================
void QM_Slider::setName (const juce::String& newName)
{
    juce::Component::setName (newName);
    updateNameLabel();
}

void QM_Slider::updateNameLabel()
{
    const auto text = getName();

    if (nameLabel == nullptr)
    {
        nameLabel = std::make_unique<NameAndValueLabel> (*this, "SliderName-nameLabel", text);
        nameLabel->addListener (this);
        addAndMakeVisible (*nameLabel);
    }

    nameLabel->setJustificationType (juce::Justification::centred);
    nameLabel->setVisible (true);
    nameLabel->setWantsKeyboardFocus (false);
    nameLabel->setName (text);

    if (! nameLabel->isShowingValue())
        nameLabel->setText (text, juce::dontSendNotification);

    copyAllExplicitColoursTo (*nameLabel);
    nameLabel->setVisible (true);
    resized();
}

void QM_Slider::setParam (MidiParam* newParam)
{
    jassert (newParam != nullptr);

    if (newParam == nullptr || newParam == param)
        return;

    param->removeChangeListener (this);
    param = newParam;
    param->addChangeListener (this);

    // The old parameter may go before the slider: nothing may stay bound to it.
    bindAttachment();
    if (nameLabel != nullptr)
        nameLabel->attachToParameter();

    if (param->getValueObject() != nullptr)
    {
        changeListenerCallback (param);
        setEnabled (true);
    }
    else
    {
        setName ("none");
    }

    changeListenerCallback (param);
}

QM_Slider::Face QM_Slider::getFace() const noexcept
{
    const auto w = (double) getWidth(), h = (double) getHeight();

    if (! knobMode && w >= 1.5 * h)
        return Face::horizontalBar;
    if (! knobMode && h >= 1.5 * w)
        return Face::verticalBar;
    return Face::knob;
}

//==============================================================================
void QM_Slider::setVisible (bool shouldBeVisible)
{
    juce::Component::setVisible (shouldBeVisible);

    if (shouldBeVisible)
        updateNameLabel();
    else if (nameLabel != nullptr)
        nameLabel->setVisible (false);
}

void QM_Slider::lookAndFeelChanged()
{
    if (nameLabel != nullptr)
        copyAllExplicitColoursTo (*nameLabel);
    repaint();
}

void QM_Slider::resized()
{
    if (getHeight() < minimumHeight)
    {
        setBounds (getX(), getY(), getWidth(), minimumHeight);
        return;
    }

    if (nameLabel == nullptr)
        return;

    const auto w = getWidth(), h = getHeight();

    if (getFace() != Face::knob)
    {
        nameLabel->setBounds (0, 0, w, h);
        return;
    }

    // Just above the knob's cap, whose size the knob face works out the same way.
    const auto y = (int) (((double) h * 0.5 + 7.5) - (double) (juce::jmin ((h - 15) / 2, w / 2) - 2) - 12.0);
    nameLabel->setBounds (0, y, w, 12);
}

//==============================================================================
bool QM_Slider::isHeldDown() const
{
    return pressed || isDraggedOnByAnyPointer (*this);
}

void QM_Slider::mouseDown (const juce::MouseEvent& e)
{
    // A disabled slider still takes a press: the parameter says at the release whether it stays.
    if (! isEnabled())
        setEnabled (true);

    if (param->getValueObject() == nullptr || ! isEnabled())
        return;

    if (e.mods.isCtrlDown() && nameLabel != nullptr && nameLabel->isVisible())
    {
        const auto value = param->getRealValue();
        const auto text = param->displayFormat == ":1" && value < 1.0f ? juce::String (1.0 / (1.0 - (double) value))
                                                                       : juce::String (value);
        nameLabel->setText (text, juce::dontSendNotification);
        nameLabel->showEditor();
        // The value stays on show while it is typed in; an edit cancelled or left as it was then
        // goes back to the name like any value shown.
        nameLabel->showValue();
        return;
    }

    if (e.mods.isPopupMenu())
    {
        showContextMenu();
        return;
    }

    if (isLearning())
    {
        getLearner()->startLearning (showMessage);
        return;
    }

    pressed = true;
    param->beginGesture();
    // What the host sees (a running automator's base, inverted as the parameter is), so a press
    // without movement leaves a knob where it was.
    dragStartValue = param->getValue();
    anchor = { e.position, dragStartValue, dragStartValue, isFine (e.mods) };
    lastDragPosition = e.position;
    setValueFromMouse (e);
}

bool QM_Slider::isFine (const juce::ModifierKeys& mods) noexcept
{
    return mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown();
}

float QM_Slider::pointerValue (juce::Point<float> position) const
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    switch (getFace())
    {
        case Face::horizontalBar: return (float) juce::roundToInt (position.x) / w;
        case Face::verticalBar:   return (h - (float) juce::roundToInt (position.y)) / h;
        case Face::knob:
        default:                  return 0.0f;
    }
}

void QM_Slider::setValueFromMouse (const juce::MouseEvent& e)
{
    const bool fine = isFine (e.mods);

    // Fine control switched on or off in the middle of a drag goes on from where the value is
    // now, the way since the last event counted in the new mode: measured from the start it
    // would jump back towards where the drag began.
    if (fine != anchor.fine)
    {
        const auto now = param->getValue();
        anchor = { lastDragPosition, now, fine ? clamp01 (pointerValue (lastDragPosition)) : now, fine };
    }
    lastDragPosition = e.position;

    float v;
    if (getFace() == Face::knob)
    {
        // Relative: 300 pixels of rightward or upward movement span the range; fine, a tenth of
        // that.
        const auto offset = (e.position - anchor.position).roundToInt();
        const auto coarse = clamp01 (anchor.value + (float) (offset.x - offset.y) / dragPixelsForFullRange);
        v = fine ? anchor.value + (coarse - anchor.value) / 10.0f : coarse;
    }
    else if (fine)
    {
        // A tenth of the pointer's way from where the fine part began.
        v = anchor.value + (clamp01 (pointerValue (e.position)) - anchor.pointer) / 10.0f;
    }
    else
    {
        // Absolute: the bar follows the pointer.
        v = pointerValue (e.position);
    }

    param->setNormalisedValue (clamp01 (v), true, 0.0);
    repaint();
}

void QM_Slider::mouseDrag (const juce::MouseEvent& e)
{
    if (pressed && param->getValueObject() != nullptr && isEnabled())
        setValueFromMouse (e);
}

void QM_Slider::mouseUp (const juce::MouseEvent&)
{
    if (std::exchange (pressed, false))
        param->endGesture();

    // A press enables the slider and its gesture keeps the parameter enabled; now the parameter
    // says again whether it is.
    if (! param->isEnabled())
        setEnabled (false);

    repaint();
}

void QM_Slider::mouseDoubleClick (const juce::MouseEvent&)
{
    if (! isEnabled() || param->getValueObject() == nullptr || isLearning())
        return;

    const auto v = param->getDefaultValue();
    param->beginGesture();
    param->setNormalisedValue (v, true, 0.0);
    param->endGesture();
    repaint();
}

void QM_Slider::focusLost (FocusChangeType)
{
    param->endGesture();
}

//==============================================================================
void QM_Slider::labelTextChanged (juce::Label* label)
{
    if (label != nameLabel.get() || ! nameLabel->takeCommittedEdit())
        return;

    if (const auto units = parseParameterText (label->getText(), ValueDisplay::of (*param)))
    {
        param->beginGesture();
        param->setRealValue (*units);
        param->endGesture();
    }

    // Whatever was typed, the label now shows what the parameter holds.
    nameLabel->showValue();
}

void QM_Slider::updateGlow()
{
    if (isLearning())
    {
        glow.setGlowProperties (3.0f, juce::Colour (hasMappings() ? 0xffffa500 : 0xff008000));
        setComponentEffect (&glow);
    }
    else
    {
        // Nothing to show: the slider is not drawn through the effect at all.
        glow.setGlowProperties (0.0f, juce::Colour (0xff0000ff));
        setComponentEffect (nullptr);
    }
}

void QM_Slider::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (param->getValueObject() == nullptr)
        return;

    updateGlow();

    if (! isHeldDown())
        setEnabled (param->isEnabled());

    // Values from parameters the host never sees arrive only here.
    if (nameLabel != nullptr)
        nameLabel->showValueIfChanged();
}

void QM_Slider::setLook (const ParameterLook& look)
{
    ownLook = look;
    repaint();
}

const ParameterLook& QM_Slider::getLook() const
{
    return ownLook ? *ownLook : parameterLookFor (param->getParameterID());
}

QM_Slider::DrawnState QM_Slider::drawnState() const
{
    auto* store = param->getValueObject();
    const auto range = param->getCurrentRange();
    const auto colour = store != nullptr ? getLook().colour.getARGB() : 0u;
    return { param->getValue(), storedPosition(), (float) param->isAutomated(), (float) isModulated(),
             (float) isEnabled(), (float) isLearning(), (float) hasMappings(),
             (float) (colour >> 16), (float) (colour & 0xffffu), range.start, range.end, (float) (store != nullptr) };
}

void QM_Slider::timerCallback()
{
    if (drawnState() != shownState)
        repaint();
}

MidiLearner* QM_Slider::getLearner() const noexcept
{
    return learners != nullptr ? learners->find (*param) : nullptr;
}

bool QM_Slider::isLearning() const noexcept
{
    const auto* learner = getLearner();
    return learner != nullptr && learner->isLearning();
}

bool QM_Slider::hasMappings() const noexcept
{
    const auto* learner = getLearner();
    return learner != nullptr && learner->hasMappings();
}

void QM_Slider::showContextMenu()
{
    SliderMenu::create (*param, getLearner(), getName(), paramOwner).showMenuAsync (juce::PopupMenu::Options(), SliderMenu::resultHandler (*this));
}

void QM_Slider::openParameterPage()
{
    // The MIDI the page lists is that of the processor whose editor holds the slider.
    const RecentMidiHistory* recentMidi = nullptr;
    if (auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>())
        if (auto* plugin = dynamic_cast<InternalPlugin*> (editor->getAudioProcessor()))
            recentMidi = &plugin->getTransport().recentMidiMessages;

    // The cover and the page window own the page and delete themselves; the page closes with the
    // editor it was opened from.
    openPageFor (nullptr, "Parameter", new ParameterEditor (param, getLearner(), recentMidi), this);
}
