/*
 * Shows and sets the tempo of a shared transport by polling it every 50 ms. The display repaints
 * from the play head, while the widget's timer rewrites the number when the tempo differs from the
 * one last shown and lets a lone tap expire. Taps and typed numbers both go through
 * setSharedTempo(), which limits the range, and the timer then picks up the changed tempo.
 */
#include "editor/MetronomeWidget.h"

#include "parameters/ProcessTransport.h"
#include "ui_kit/PanelDrawing.h"
#include "ui_kit/RepaintTimer.h"
#include "ui_kit/ThemeColourId.h"

#include <cmath>

namespace
{
// Whether typed text starts with a number (after blanks and a sign), as "90" or ".5bpm" do.
bool startsWithNumber (const juce::String& text)
{
    auto t = text.trimStart();
    // At most one sign and one point are skipped: "-.5" counts as a number, "--5" and "." do not.
    if (t.startsWithChar ('+') || t.startsWithChar ('-'))
        t = t.substring (1);
    if (t.startsWithChar ('.'))
        t = t.substring (1);
    return t.isNotEmpty() && juce::CharacterFunctions::isDigit (t[0]);
}
} // namespace

MetronomeDisplay::MetronomeDisplay (const ProcessTransport& t)
    : transport (t)
{
    startTimer (50);
}

MetronomeDisplay::~MetronomeDisplay() = default;

void MetronomeDisplay::timerCallback()
{
    repaintTimerCallback (*this);
}

void MetronomeDisplay::paint (juce::Graphics& g)
{
    const auto position = transport.playHead.getPosition();
    if (! position.hasValue())
        return;
    // A tempo of exactly 0 draws nothing, whereas a tempo that is not reported still lets the
    // beats show.
    if (const auto bpm = position->getBpm(); bpm.hasValue() && *bpm == 0.0)
        return;

    // Without a time signature, or with a numerator of 0, there are no cells to count.
    const auto signature = position->getTimeSignature();
    if (! signature.hasValue() || signature->numerator <= 0)
        return;

    const auto n = signature->numerator;
    const auto ppq = position->getPpqPosition().orFallback (0.0);
    // With 4 beats in the bar, a position of 6.3 gives 6 % 4 + 1 = 3, so three cells are filled.
    const auto beat = ((int) (float) ppq % n) + 1;
    const auto cellWidth = (float) getWidth() / (float) n;
    const bool light = isLightTheme();

    auto c = findColour (accentColourId);
    for (int k = 0; k < beat; ++k)
    {
        // The shift builds up from cell to cell: the third has turned by 0.06 in hue and keeps
        // about 86% of the brightness.
        c = c.withRotatedHue (0.02f).withMultipliedBrightness (0.95f);
        const juce::Rectangle<float> cell ((float) k * cellWidth, 0.0f, cellWidth - 1.0f, (float) getHeight());
        g.setColour (c);
        g.fillRect (cell);
        if (light)
        {
            g.setColour (c.withMultipliedBrightness (0.5f));
            g.drawRect (cell, 1.0f);
        }
    }
}

//==============================================================================
MetronomeWidget::MetronomeWidget (ProcessTransport& t)
    : transport (t), display (t)
{
    addAndMakeVisible (tapButton);
    tapButton.setButtonText ("Tap");
    tapButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    tapButton.setColour (juce::TextButton::buttonColourId, findColour (baseBackgroundColourId));
    tapButton.setColour (juce::TextButton::textColourOffId, findColour (foregroundColourId));
    tapButton.addListener (this);

    addAndMakeVisible (display);

    addAndMakeVisible (tempoLabel);
    tempoLabel.setText ("120", juce::dontSendNotification);
    tempoLabel.setEditable (true, false, false);
    tempoLabel.addListener (this);

    startTimer (50);
}

MetronomeWidget::~MetronomeWidget()
{
    tapButton.removeListener (this);
    tempoLabel.removeListener (this);
}

void MetronomeWidget::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    g.setColour (findColour (baseBackgroundColourId));
    g.fillRect (area);
    g.setColour (findColour (panelBackgroundColourId));
    g.drawRect (area, 1.0f);
    g.setFont (juce::Font (11.0f, juce::Font::italic));
    g.setColour (findColour (foregroundColourId));
    g.drawText ("BPM", 3, 0, 25, getHeight(), juce::Justification::topLeft, true);
}

void MetronomeWidget::resized()
{
    const auto h = getHeight();
    tapButton.setBounds (25, 2, 30, h - 4);
    tempoLabel.setBounds (tapButton.getRight(), 3, 40, h - 6);
    // The display takes what is left: at a width of 200 the label ends at 95 and the display is
    // 102 wide.
    display.setBounds (tempoLabel.getRight(), 4, getWidth() - tempoLabel.getRight() - 3, h - 8);
}

void MetronomeWidget::tap()
{
    const auto now = clock();

    // A first tap the timer has not yet expired counts as expired all the same.
    if (tapStartMs != 0.0 && now - tapStartMs <= tapTimeoutMs)
    {
        const auto interval = now - tapStartMs;
        // Taps 500 ms apart give 120 BPM. Two taps at the same clock reading give the maximum
        // instead of a division by zero.
        const auto bpm = interval > 0.0 ? 60000.0 / interval : maximumBpm;
        setSharedTempo (bpm);
        // The pair is used up, so a third tap starts a new interval.
        tapStartMs = 0.0;
        showIdleTapColours();
        return;
    }

    tapStartMs = now;
    tapButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xffffd700));
    tapButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff000000));
}

void MetronomeWidget::showIdleTapColours()
{
    tapButton.setColour (juce::TextButton::buttonColourId, findColour (panelBackgroundColourId));
    tapButton.setColour (juce::TextButton::textColourOffId, findColour (foregroundColourId));
}

void MetronomeWidget::setSharedTempo (double bpm)
{
    transport.playHead.setBpm ((float) juce::jlimit (minimumBpm, maximumBpm, bpm));
}

void MetronomeWidget::showTempo()
{
    const auto position = transport.playHead.getPosition();
    const auto bpm = position.hasValue() ? position->getBpm() : juce::Optional<double>();
    // The exact tempo is remembered although the label drops the fraction: 127.9 shows as 127, and
    // the timer still finds it unchanged on the next tick.
    lastShownBpm = bpm.orFallback (120.0);
    tempoLabel.setText (juce::String ((int) lastShownBpm), juce::dontSendNotification);
}

void MetronomeWidget::timerCallback()
{
    // What the user is typing is left alone; the field catches up once the edit ends.
    const auto position = transport.playHead.getPosition();
    const auto bpm = position.hasValue() ? position->getBpm() : juce::Optional<double>();
    if ((! bpm.hasValue() || *bpm != lastShownBpm) && ! tempoLabel.isBeingEdited())
        showTempo();

    // The strict comparison matches the one in tap(), where a second tap after exactly 2000 ms
    // still counts.
    if (tapStartMs != 0.0 && clock() - tapStartMs > tapTimeoutMs)
    {
        tapStartMs = 0.0;
        showIdleTapColours();
    }
}

void MetronomeWidget::buttonClicked (juce::Button* button)
{
    if (button == &tapButton)
        tap();
}

void MetronomeWidget::labelTextChanged (juce::Label* label)
{
    if (label != &tempoLabel)
        return;

    // Text that is no number changes nothing; the field shows the tempo again.
    const auto text = tempoLabel.getText();
    const auto value = text.getDoubleValue();
    // getDoubleValue() returns 0 for text without a number, which would otherwise be limited to 20
    // BPM and set.
    if (! startsWithNumber (text) || ! std::isfinite (value))
    {
        // The tempo has not changed, so the timer would not replace the rejected text.
        showTempo();
        return;
    }

    setSharedTempo (value);
}
