#include "editor/AP_Editor.h"

#include "frame/InternalPlugin.h"
#include "frame/MySharedData.h"
#include "platform/ProductIdentity.h"
#include "ui_kit/StyleSheet.h"
#include "ui_kit/ThemeColourId.h"
#include "ui_kit/WindowSizes.h"

#include <cmath>
#include <limits>

namespace
{
constexpr float designWidth = 1280.0f;

StyleSheet* defaultStyleSheet()
{
    return dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel());
}

bool nearlyEqual (float a, float b)
{
    const auto difference = std::abs (a - b);
    return difference < std::numeric_limits<float>::min()
           || difference <= std::numeric_limits<float>::epsilon() * juce::jmax (std::abs (a), std::abs (b));
}
} // namespace

AP_Editor::AP_Editor (juce::Component* panel, juce::AudioPluginInstance* p)
    : juce::AudioProcessorEditor (p),
      layout (panel, p),
      processor (dynamic_cast<InternalPlugin*> (p))
{
    jassert (processor != nullptr);

    openGLContext.setRenderer (&renderer);
    sharedData = MySharedData::getInstance();
    addAndMakeVisible (layout);

    if (processor->isMainProcessor())
    {
        restoreTheme();
        if (isOpenGLAllowed())
            openGLContext.attachTo (*this);
        getTopLevelComponent()->sendLookAndFeelChange();

        addChildComponent (openGLButton);
        openGLButton.setButtonText ("openGL");
        openGLButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff006400));
        openGLButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff008000));
        openGLButton.setColour (panelToneColourId, juce::Colour (0xff008000));
        openGLButton.setClickingTogglesState (true);
        openGLButton.setToggleState (isOpenGLAllowed(), juce::dontSendNotification);
        openGLButton.onClick = [this] { setOpenGLEnabled (openGLButton.getToggleState()); };
    }

    applyGlobalScale();

    const auto w = layout.getWidth(), h = layout.getHeight();
    setResizeLimits (2 * w / 3, 2 * h / 3, 2 * w, 2 * h);
    setResizable (true, true);
    if (auto* aspect = getConstrainer())
        aspect->setFixedAspectRatio (h > 0 ? juce::jmax (0.0, (double) w / (double) h) : 0.0);

    restoreSize();

    removeMouseListener (this);
    addMouseListener (this, true);

    startTimer (100);
}

AP_Editor::~AP_Editor()
{
    // Closed in the middle of a Live hold, whose release will never come here: the hold ends as
    // a release would end it.
    if (holdingEnabled)
        holdEnabled (false);
    stopTimer();
    storeSizeAndTheme();
    openGLContext.detach();
    removeMouseListener (this);
}

//==============================================================================
bool AP_Editor::isOpenGLAllowed()
{
    const auto setting = juce::SystemStats::getEnvironmentVariable ("PLOVIX_OPENGL", {}).trim().toLowerCase();
    return setting != "0" && setting != "off" && setting != "false";
}

void AP_Editor::setOpenGLEnabled (bool shouldBeEnabled)
{
    if (shouldBeEnabled)
        openGLContext.attachTo (*this);
    else
        openGLContext.detach();
}

void AP_Editor::CustomOpenGlRenderer::renderOpenGL()
{
    if (juce::OpenGLContext::getCurrentContext() != nullptr)
        juce::OpenGLHelpers::clear (juce::Colour (0xff000000));
}

//==============================================================================
void AP_Editor::restoreTheme()
{
    auto settings = sharedData->getProductSettings();
    auto* sheet = defaultStyleSheet();
    if (! settings.isValid() || sheet == nullptr)
        return;

    const auto seedText = settings.getProperty ("UISeedColor", findColour (seedColourId).toString()).toString();
    const auto contrast = (float) (double) settings.getProperty ("contrast", 0.0);
    const auto saturation = (float) (double) settings.getProperty ("sat", 0.0);

    if (seedText.isEmpty())
        return;

    sheet->setColourScheme (juce::Colour ((juce::uint32) seedText.getHexValue32()), saturation, contrast);
    sheet->applyStandardColours();
}

void AP_Editor::storeSizeAndTheme()
{
    saveWindowSize (sharedData->userData, processor->getName(), getBounds());

    auto settings = sharedData->getProductSettings();
    auto& defaultLook = juce::LookAndFeel::getDefaultLookAndFeel();
    settings.setProperty ("UISeedColor", defaultLook.findColour (seedColourId).toString(), nullptr);
    if (auto* sheet = defaultStyleSheet())
    {
        settings.setProperty ("contrast", (double) sheet->contrast, nullptr);
        settings.setProperty ("sat", (double) sheet->saturation, nullptr);
    }
    settings.setProperty ("useGL", openGLContext.isAttached(), nullptr);
}

//==============================================================================
float AP_Editor::globalScaleFor (const juce::Array<juce::Rectangle<int>>& userAreas)
{
    auto w = (int) designWidth;
    for (const auto& area : userAreas)
        if (! area.isEmpty() && (w == 0 || w > area.getWidth()))
            w = area.getWidth();
    return (float) w / designWidth;
}

// The displays' user areas shrink as the global scale shrinks; measured at scale 1 the rule gives
// the same answer however often it runs.
juce::Array<juce::Rectangle<int>> AP_Editor::unscaledUserAreas()
{
    auto& desktop = juce::Desktop::getInstance();
    const auto scale = desktop.getGlobalScaleFactor();
    juce::Array<juce::Rectangle<int>> areas;
    for (const auto& display : desktop.getDisplays().displays)
        areas.add ((display.userArea.toFloat() * scale).toNearestInt());
    return areas;
}

void AP_Editor::applyGlobalScale()
{
    const auto scale = globalScaleFor (unscaledUserAreas());
    auto& desktop = juce::Desktop::getInstance();
    if (! nearlyEqual (scale, desktop.getGlobalScaleFactor()))
        desktop.setGlobalScaleFactor (scale);
}

void AP_Editor::restoreSize()
{
    const auto w = layout.getWidth(), h = layout.getHeight();
    const auto remembered = restoreWindowSize (sharedData->userData, processor->getName());

    if (remembered.getWidth() < 1)
    {
        if (w < 1 || h < 1)
            setSize (100, 100);
        else
            setSize (w, h);
        return;
    }

    // A remembered width outside the limits (an edited or foreign user file) is brought inside.
    const auto ratio = (float) w / (float) h;
    const auto width = juce::jlimit (2 * w / 3, 2 * w, remembered.getWidth());
    setSize (width, (int) ((float) width / ratio));

    auto tallest = 0;
    for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
        tallest = juce::jmax (tallest, display.userArea.getHeight());

    if (tallest > 0 && tallest < getHeight())
        setSize ((int) (ratio * 0.95f * (float) tallest), (int) ((float) tallest * 0.95f));
}

//==============================================================================
void AP_Editor::resized()
{
    const auto w = layout.getWidth(), h = layout.getHeight();
    if (w < 1 || h < 1 || getWidth() < 1)
        return;

    const auto s = (float) getWidth() / (float) w;
    layout.setTransform (juce::AffineTransform::scale (s));
    layout.setBounds (0, 0, w, h);

    if ((float) getHeight() != (float) h * s)
        setBounds (getX(), getY(), getWidth(), (int) ((float) h * s));

    if (sharedData != nullptr && sharedData->debugEnabled)
    {
        openGLButton.setVisible (true);
        openGLButton.setBounds (getWidth() / 2 - 50, 30, 60, 20);
        layout.resized();
    }
}

void AP_Editor::childBoundsChanged (juce::Component*)
{
    if (auto* aspect = getConstrainer(); aspect != nullptr && layout.getHeight() > 0)
        aspect->setFixedAspectRatio (juce::jmax (0.0, (double) layout.getWidth() / (double) layout.getHeight()));
    resized();
}

void AP_Editor::paintOverChildren (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    g.setColour (findColour (baseBackgroundColourId).withAlpha ((juce::uint8) 0x66));
    g.fillRect (w - 52, h - 20, 40, 12);

    g.setColour (findColour (foregroundColourId).withAlpha ((juce::uint8) 0xB2));
    g.setFont (juce::Font (14.0f, juce::Font::italic));
    g.drawText (ProductIdentity::storedVersion(), w - 52, h - 20, 40, 14, juce::Justification::centred, true);
}

//==============================================================================
void AP_Editor::holdEnabled (bool down)
{
    auto& enabled = processor->getEnabledParam();
    const bool live = processor->getLiveParam().getValue() != 0.0f;

    // The whole hold is one host gesture, so automation records it and the host hears each write.
    if (down && live)
    {
        if (! holdingEnabled)
            enabled.beginGesture();
        holdingEnabled = true;
        enabled.setNormalisedValue (1.0f, true, 0.0);
    }
    else if (! down)
    {
        if (live)
            enabled.setNormalisedValue (0.0f, true, 0.0);
        if (holdingEnabled)
            enabled.endGesture();
        holdingEnabled = false;
    }
}

void AP_Editor::mouseDown (const juce::MouseEvent&) { holdEnabled (true); }
void AP_Editor::mouseUp (const juce::MouseEvent&) { holdEnabled (false); }

void AP_Editor::timerCallback()
{
    auto* top = getTopLevelComponent();
    const auto position = top->getScreenPosition();
    if (position.x == lastScreenX && position.y == lastScreenY)
        return;

    lastScreenX = position.x;
    lastScreenY = position.y;
    repaint();
}
