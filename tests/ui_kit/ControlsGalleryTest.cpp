// Writes the pictures of the parameter controls into the build's "gallery" folder, for people to
// look at: the slider faces in every state, in a dark and a light theme.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "frame/MySharedData.h"
#include "parameters/MidiParam.h"
#include "parameters/ParameterAutomator.h"
#include "support/TestHelpers.h"
#include "ui_kit/DisplayWindow.h"
#include "ui_kit/PanelDrawing.h"
#include "ui_kit/QM_Slider.h"
#include "ui_kit/UiTestHelpers.h"

namespace
{
const std::pair<const char*, juce::Colour> galleryThemes[] = { { "dark", plovix::test::productSeed() },
                                                               { "light", plovix::test::lightSeed() } };

void closePopups()
{
    for (auto* w : juce::Array<DisplayWindow*> (DisplayWindow::getOpenWindows()))
        delete w;
}

// A panel of the kit: theme background, captions, and children that shift their colours from it.
class GalleryPanel : public ColorShiftingComponent
{
public:
    struct Caption
    {
        juce::String text;
        juce::Rectangle<int> area;
        juce::Justification justification = juce::Justification::centred;
    };

    void paint (juce::Graphics& g) override
    {
        g.fillAll (findColour (baseBackgroundColourId));
        g.setColour (findColour (foregroundColourId).withMultipliedAlpha (0.75f));
        g.setFont (13.0f);
        for (const auto& c : captions)
            g.drawFittedText (c.text, c.area, c.justification, 2);
    }

    std::vector<Caption> captions;
};

// One slider per state and face, each on a parameter of its own.
class SliderSheet : public GalleryPanel
{
public:
    enum State { normal, hover, disabled, learning, learningMapped, automated, modulated, narrowed, coloured, numStates };

    static constexpr int columnWidth = 96, firstColumn = 120, top = 30;

    struct Row
    {
        const char* title;
        const char* sliderName;
        int w, h, rowHeight;
    };
    static constexpr Row rows[] = { { "Horizontal bars", "Mix", 84, 22, 50 },
                                    { "Vertical bars", "Sustain", 26, 90, 116 },
                                    { "Large knobs", "Freq", 72, 72, 96 },
                                    { "Small knobs", "Res", 30, 39, 64 } };

    SliderSheet()
    {
        const char* const stateNames[] = { "normal", "hover", "disabled", "learning", "learning, mapped",
                                           "automated", "modulated", "narrowed range", "coloured" };
        int y = top;
        for (const auto& row : rows)
        {
            captions.push_back ({ row.title, { 8, y, firstColumn - 16, row.rowHeight }, juce::Justification::centredLeft });
            for (int s = 0; s < numStates; ++s)
            {
                auto& slider = add (row.sliderName, 0.35f + 0.05f * (float) s);
                slider.setBounds (firstColumn + s * columnWidth + (columnWidth - row.w) / 2, y + (row.rowHeight - row.h) / 2, row.w, row.h);
                applyState (slider, (State) s);
                if (s == hover)
                    hovered.push_back (&slider);
            }
            y += row.rowHeight + 8;
        }
        for (int s = 0; s < numStates; ++s)
            captions.push_back ({ stateNames[s], { firstColumn + s * columnWidth, 4, columnWidth, 24 } });

        // The sizes where faces give up: 4 px draws nothing, 6 px a bar; the minimum height; a
        // wide slider forced into a knob.
        captions.push_back ({ "Tiny and forced", { 8, y, firstColumn - 16, 110 }, juce::Justification::centredLeft });
        const std::tuple<const char*, juce::Rectangle<int>, bool> tiny[] = {
            { "4 px", { firstColumn + 36, y + 4, 4, 100 }, false },
            { "6 px", { firstColumn + columnWidth + 34, y + 4, 6, 100 }, false },
            { "height 10 -> 14", { firstColumn + 2 * columnWidth + 6, y + 40, 84, 10 }, false },
            { "knob mode", { firstColumn + 3 * columnWidth + 6, y + 30, 180, 60 }, true },
        };
        for (const auto& [text, bounds, knob] : tiny)
        {
            auto& slider = add ("Amp", 0.6f);
            slider.knobMode = knob;
            slider.setBounds (bounds);
            captions.push_back ({ text, { bounds.getX() - 40, y + 104, bounds.getWidth() + 80, 20 } });
        }
        setSize (firstColumn + numStates * columnWidth + 8, y + 130);
    }

    std::vector<QM_Slider*> hovered;

private:
    QM_Slider& add (const juce::String& name, float value)
    {
        auto& param = *params.add (new MidiParam (name, juce::NormalisableRange<float> (20.0f, 20000.0f, 0.0f, 0.3f)));
        param.setUnits ("Hz");
        param.setNormalisedValue (value, false, 0.0);
        auto& slider = *sliders.add (new QM_Slider (&param));
        addAndMakeVisible (slider);
        slider.setName (name);
        slider.getNameLabel()->timerCallback(); // the name, as a second after opening
        return slider;
    }

    void applyState (QM_Slider& slider, State state)
    {
        auto& param = slider.getParam();
        switch (state)
        {
            case disabled: param.setEnabled (false); break;
            case learningMapped:
                param.addMapping (MidiMapEntry (juce::MidiMessage::controllerEvent (1, 74, 64)));
                param.startLearning();
                break;
            case learning: param.startLearning(); break;
            case automated:
                param.getOrCreateAutomator()->setEnabled (true);
                param.getValueObject()->setValue (param.getNormalisableRange().convertFrom0to1 (param.getValue() + 0.25f));
                break;
            case modulated: param.setModulation (0.5f); break;
            case narrowed: param.setRange (200.0f, 5000.0f); break;
            case coloured: param.getValueObject()->setColour (juce::Colour (0xffe0902a)); break;
            case normal: case hover: case numStates: break;
        }
        closePopups();
        slider.changeListenerCallback (&param);
        slider.getNameLabel()->timerCallback();
    }

    juce::OwnedArray<QM_Slider> sliders; // before their parameters go
    juce::OwnedArray<MidiParam> params;

public:
    ~SliderSheet() override
    {
        sliders.clear();
        params.clear();
    }
};

// Puts the mouse over a component of a window on the desktop, as a user would. Other test
// processes may open windows on the same screen meanwhile, so the window is raised and the move
// repeated until the component hears of it.
bool hoverOver (juce::Component& c)
{
    auto& window = *c.getTopLevelComponent();
    const auto centre = c.getScreenBounds().getCentre();
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        window.toFront (false);
        juce::Desktop::setMousePosition (centre + juce::Point<int> (attempt % 2, 0));
        if (plovix::test::pumpMessagesUntil ([&] { return c.isMouseOver (true); }, 1000))
            return true;
    }
    return false;
}

// The sheet as it shows on screen, centred on the display so the knobs' light falls as it would
// in an editor there, with each hovered slider drawn while the mouse is over it.
juce::Image sheetPicture (SliderSheet& sheet)
{
    sheet.setCentrePosition (plovix::test::mainDisplayArea().getCentre());
    sheet.addToDesktop (0);
    sheet.setVisible (true);

    auto picture = sheet.createComponentSnapshot (sheet.getLocalBounds());
    juce::Graphics g (picture);
    for (auto* slider : sheet.hovered)
    {
        EXPECT_TRUE (hoverOver (*slider));
        const auto cell = slider->getBoundsInParent().expanded (6);
        g.drawImageAt (sheet.createComponentSnapshot (cell), cell.getX(), cell.getY());
    }
    juce::Desktop::setMousePosition ({ 0, 0 });
    sheet.removeFromDesktop();
    return picture;
}

// Large and small knobs placed at the centre, the edges and a corner of the display: the cap's
// light leans towards the edge each one is near.
juce::Image lightPicture()
{
    const auto area = plovix::test::mainDisplayArea();
    const std::pair<const char*, juce::Point<int>> places[] = {
        { "centre", area.getCentre() }, { "left edge", { area.getX() + 40, area.getCentreY() } },
        { "right edge", { area.getRight() - 40, area.getCentreY() } }, { "top edge", { area.getCentreX(), area.getY() + 40 } },
        { "bottom right", { area.getRight() - 40, area.getBottom() - 40 } },
    };

    GalleryPanel strip;
    strip.setSize (5 * 110 + 16, 200);
    juce::OwnedArray<MidiParam> params;
    juce::OwnedArray<QM_Slider> knobs;
    juce::Image picture (juce::Image::ARGB, strip.getWidth(), strip.getHeight(), true);
    {
        juce::Graphics g (picture);
        strip.captions.push_back ({ "Knob light by place on the display", { 8, 4, strip.getWidth() - 16, 20 }, juce::Justification::centredLeft });
        g.drawImageAt (plovix::test::snapshot (strip), 0, 0);
    }

    int x = 8;
    for (const auto& [name, place] : places)
    {
        // Each pair of knobs sits in a holder centred on its place, as if an editor were there.
        GalleryPanel holder;
        holder.setSize (110, 170);
        holder.setCentrePosition (place);
        holder.captions.push_back ({ name, { 0, 146, 110, 20 } });
        for (auto [size, y] : { std::pair { juce::Point<int> (80, 80), 4 }, std::pair { juce::Point<int> (30, 39), 96 } })
        {
            auto& param = *params.add (new MidiParam ("Freq", juce::NormalisableRange<float> (0.0f, 1.0f)));
            param.setNormalisedValue (0.7f, false, 0.0);
            auto& knob = *knobs.add (new QM_Slider (&param));
            holder.addAndMakeVisible (knob);
            knob.getNameLabel()->timerCallback();
            knob.setBounds ((110 - size.x) / 2, y, size.x, size.y);
        }
        juce::Graphics g (picture);
        g.drawImageAt (plovix::test::snapshot (holder), x, 26);
        holder.removeAllChildren();
        x += 110;
    }
    knobs.clear();
    return picture;
}
} // namespace

TEST (Gallery, SliderFacesInEveryState)
{
    const auto shared = MySharedData::getInstance();
    auto& sheet = plovix::test::installStyleSheet();
    for (const auto& [name, seed] : galleryThemes)
    {
        sheet.setColourScheme (seed, 1.0f, 0.0f);
        SliderSheet sliders;
        EXPECT_TRUE (plovix::test::writeGalleryPng (sheetPicture (sliders), juce::String ("sliders-") + name + ".png"));
        EXPECT_TRUE (plovix::test::writeGalleryPng (lightPicture(), juce::String ("knob-light-") + name + ".png"));
    }
    closePopups();
}
