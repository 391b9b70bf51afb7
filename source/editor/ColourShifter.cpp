#include "editor/ColourShifter.h"

#include "ui_kit/PanelDrawing.h"
#include "ui_kit/StyleSheet.h"
#include "ui_kit/ThemeColourId.h"

#include <cmath>
#include <utility>

namespace
{
void setUp (juce::Slider& s, double min, double max, double value, juce::Slider::Listener* listener)
{
    s.setSliderStyle (juce::Slider::LinearHorizontal);
    s.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    s.setRange (min, max, 0.0);
    s.setValue (juce::jlimit (min, max, value), juce::dontSendNotification);
    s.addListener (listener);
}
} // namespace

ColourShifter::ColourShifter (juce::Colour seed)
{
    setUp (hueSlider, 0.0, 1.0, seed.getHue(), this);
    addAndMakeVisible (hueSlider);

    auto& laf = getLookAndFeel();
    const auto contrast = laf.findColour (panelBackgroundColourId).getSaturation() - laf.findColour (baseBackgroundColourId).getSaturation();
    setUp (contrastSlider, 0.0, 0.25, contrast, this);
    addAndMakeVisible (contrastSlider);

    setUp (saturationSlider, 0.0, 0.33, seed.getSaturation(), this);
    addAndMakeVisible (saturationSlider);

    // 0.25 sits at the middle of the travel.
    setUp (brightnessSlider, 0.05, 0.65, seed.getBrightness(), this);
    brightnessSlider.setSkewFactor (std::log (0.5) / std::log ((0.25 - 0.05) / (0.65 - 0.05)));
    brightnessSlider.setValue (juce::jlimit (0.05, 0.65, (double) seed.getBrightness()), juce::dontSendNotification);
    addAndMakeVisible (brightnessSlider);

    // Drags on the sliders reach mouseDrag too.
    addMouseListener (this, true);
    juce::Desktop::getInstance().addGlobalMouseListener (&outsidePress);

    setWantsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::focusContainer);
    startTimer (focusCheckMs);
}

ColourShifter::~ColourShifter()
{
    stopTimer();
    juce::Desktop::getInstance().removeGlobalMouseListener (&outsidePress);
    removeMouseListener (this);
    for (auto* s : { &hueSlider, &contrastSlider, &saturationSlider, &brightnessSlider })
        s->removeListener (this);
}

juce::Colour ColourShifter::currentSeed() const
{
    return juce::Colour::fromHSV ((float) hueSlider.getValue(), 1.0f, (float) brightnessSlider.getValue(), 1.0f);
}

void ColourShifter::resized()
{
    const int W = getWidth();
    const float a = (float) (getHeight() - 8) / 3.0f;
    hueSlider.setBounds (4, 4, W - 8, (int) a);
    saturationSlider.setBounds (4, (int) (a + 4.0f), W - 8, (int) a);
    brightnessSlider.setBounds (4, (int) (2.0f * a + 4.0f), W - 8, (int) a);
    contrastSlider.setVisible (false);
    repaint();
}

void ColourShifter::paint (juce::Graphics& g)
{
    g.fillAll (findColour (panelBackgroundColourId));

    const auto W = (float) getWidth();
    const juce::Colour red (0xffff0000);
    juce::ColourGradient hues (red, 0.0f, 0.0f, red, W, 0.0f, false);
    for (int i = 1; i <= 9; ++i)
        hues.addColour (i / 10.0, red.withRotatedHue ((float) i / 10.0f));
    g.setGradientFill (hues);
    const auto h = hueSlider.getBounds();
    g.fillRect (h.getX() + 10, h.getBottom() - 14, h.getWidth() - 20, 4);

    g.setColour (isColourSpecified (foregroundColourId) || getLookAndFeel().isColourSpecified (foregroundColourId)
                     ? findColour (foregroundColourId)
                     : juce::Colours::black);
    g.setFont (juce::Font (12.0f, juce::Font::italic));
    const auto label = [&g] (const juce::String& text, juce::Rectangle<int> r)
    { g.drawText (text, r.getX(), r.getY() + 2, r.getWidth(), 12, juce::Justification::centred, true); };
    label ("Saturation", saturationSlider.getBounds());
    label ("Brightness", brightnessSlider.getBounds());
    label ("Color", h);

    drawPanelBackground (g, *this);
}

void ColourShifter::applyTheme()
{
    auto* sheet = dynamic_cast<StyleSheet*> (&getLookAndFeel());
    repaint();
    if (sheet == nullptr)
        return;

    sheet->setColourScheme (currentSeed(), (float) saturationSlider.getValue(), (float) contrastSlider.getValue());
    getTopLevelComponent()->sendLookAndFeelChange();
}

void ColourShifter::focusGained (FocusChangeType)
{
    hadFocus = true;
}

void ColourShifter::focusOfChildComponentChanged (FocusChangeType)
{
    hadFocus = hadFocus || hasKeyboardFocus (true);
}

void ColourShifter::timerCallback()
{
    if (hasKeyboardFocus (true))
    {
        hadFocus = true;
        unfocusedSince = 0.0;
        return;
    }
    if (closing)
    {
        close();
        return;
    }
    // Until the focus has been here it has not left: a host's window may never take it.
    if (! hadFocus)
        return;

    // Still in this window, the focus went back to the control that had it before the menu
    // opened (the menu and the window restore it once the menu has gone, after the pop-up took
    // it): no one chose that, and a press elsewhere would have closed the pop-up already.
    if (auto* peer = getPeer(); peer != nullptr && peer->isFocused())
    {
        unfocusedSince = 0.0;
        grabKeyboardFocus();
        return;
    }

    // Another window has it: the user went elsewhere. Only once that has lasted, as a window
    // manager passes the focus round while windows come and go (the closing menu's among them),
    // and on a busy machine takes its time to hand it back; checks delayed here may also come
    // back to back.
    const auto now = juce::Time::getMillisecondCounterHiRes();
    if (unfocusedSince == 0.0)
        unfocusedSince = now;
    else if (now - unfocusedSince >= focusLeftMs)
        close();
}

void ColourShifter::close()
{
    stopTimer();
    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);
    delete this;
}

void ColourShifter::OutsidePress::mouseDown (const juce::MouseEvent& e)
{
    auto* pressed = e.eventComponent;
    if (pressed == &shifter || shifter.isParentOf (pressed) || std::exchange (shifter.closing, true))
        return;

    // Not from inside the mouse event that is still being delivered.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<ColourShifter> (&shifter)]
                                     {
                                         if (safe != nullptr)
                                             safe->close();
                                     });
}
