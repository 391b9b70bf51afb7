#include "editor/AP_Editor.h"

#include "frame/InternalPlugin.h"
#include "frame/SharedProcessData.h"
#include "platform/ProductIdentity.h"
#include "presets/LibraryManager.h"
#include "ui_kit/DisplayWindow.h"
#include "ui_kit/PageWindows.h"
#include "ui_kit/StyleSheet.h"
#include "ui_kit/ThemeColourId.h"
#include "ui_kit/WindowSizes.h"

#include <atomic>
#include <cmath>
#include <limits>

namespace
{
constexpr float designWidth = 1280.0f;

// Set once an editor's context has shown that the driver draws on the CPU.
std::atomic<bool> softwareRendererFound { false };
// GL_RENDERER of the last context made, written on its render thread.
juce::SpinLock rendererNameLock;
juce::String rendererName;

juce::String openGLSetting()
{
    return juce::SystemStats::getEnvironmentVariable ("PLOVIX_OPENGL", {}).trim().toLowerCase();
}

StyleSheet* defaultStyleSheet()
{
    return dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel());
}

// Shows the content library's lines while any editor is open.
struct LibraryNoticeShower : public PresetNotices::Listener
{
    void presetNotice (const juce::String& text) override { showMessage (text); }
    int editorsOpen = 0;
};

LibraryNoticeShower& libraryNoticeShower()
{
    static LibraryNoticeShower shower;
    return shower;
}

bool nearlyEqual (float a, float b)
{
    const auto difference = std::abs (a - b);
    return difference < std::numeric_limits<float>::min()
           || difference <= std::numeric_limits<float>::epsilon() * juce::jmax (std::abs (a), std::abs (b));
}
} // namespace

AP_Editor::AP_Editor (juce::Component* panel, juce::AudioPluginInstance* p, const EditorContext& context)
    : juce::AudioProcessorEditor (p),
      layout (panel, p, context),
      processor (dynamic_cast<InternalPlugin*> (p)),
      sharedData (context.services)
{
    jassert (processor != nullptr);

    // The editor draws in the StyleSheet whoever built it; the product's panel installs its
    // colours before it is made.
    ensureStyleSheet();

    openGLContext.setRenderer (&renderer);
    layout.getPageContext().presets.getPresetNotices().addListener (&noticeShower);
    // The library is the process's: one open editor or several, each of its lines shows once.
    if (libraryNoticeShower().editorsOpen++ == 0)
        LibraryManager::getNotices().addListener (&libraryNoticeShower());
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
    // A page belongs to the editor it was opened from: none stays on the screen after it.
    closePagesOpenedFrom (this);

    // Closed in the middle of a Live hold, whose release will never come here: the hold ends as
    // a release would end it.
    if (holdingEnabled)
        holdEnabled (false);
    stopTimer();
    if (--libraryNoticeShower().editorsOpen == 0)
        LibraryManager::getNotices().removeListener (&libraryNoticeShower());
    layout.getPageContext().presets.getPresetNotices().removeListener (&noticeShower);
    storeSizeAndTheme();
    openGLContext.detach();
    removeMouseListener (this);
}

void AP_Editor::NoticeShower::presetNotice (const juce::String& text)
{
    showMessage (text);
}

//==============================================================================
bool AP_Editor::isOpenGLAllowed()
{
    const auto setting = openGLSetting();
    if (setting == "always")
        return true;
    return setting != "0" && setting != "off" && setting != "false" && ! softwareRendererFound.load();
}

bool AP_Editor::isSoftwareRenderer (const juce::String& rendererName)
{
    const auto name = rendererName.toLowerCase();
    for (const auto* software : { "llvmpipe", "softpipe", "swrast", "software rasterizer", "gdi generic",
                                  "microsoft basic render driver", "apple software renderer" })
        if (name.contains (software))
            return true;

    // OpenSWR calls itself "SWR" followed by its details.
    juce::StringArray words;
    words.addTokens (name, " ()/,;", {});
    return words.contains ("swr");
}

bool AP_Editor::isSoftwareRendererFound() noexcept
{
    return softwareRendererFound.load();
}

juce::String AP_Editor::getOpenGLRendererName()
{
    const juce::SpinLock::ScopedLockType hold (rendererNameLock);
    return rendererName;
}

void AP_Editor::CustomOpenGlRenderer::newOpenGLContextCreated()
{
    const auto* raw = reinterpret_cast<const char*> (juce::gl::glGetString (juce::gl::GL_RENDERER));
    const auto name = raw != nullptr ? juce::String::fromUTF8 (raw) : juce::String();
    {
        const juce::SpinLock::ScopedLockType hold (rendererNameLock);
        rendererName = name;
    }
    if (! isSoftwareRenderer (name) || openGLSetting() == "always")
        return;

    softwareRendererFound = true;
    // The context is detached on the message thread; this is its render thread.
    juce::MessageManager::callAsync ([safe = editor]
                                     {
                                         if (auto* e = safe.getComponent())
                                             e->drawWithoutOpenGLOnSoftwareRenderer();
                                     });
}

void AP_Editor::drawWithoutOpenGLOnSoftwareRenderer()
{
    setOpenGLEnabled (false);
    openGLButton.setToggleState (false, juce::dontSendNotification);
    repaint();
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
    auto settings = sharedData.getProductSettings();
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
    saveWindowSize (sharedData.account.userData, processor->getName(), getBounds());

    auto settings = sharedData.getProductSettings();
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
    const auto remembered = restoreWindowSize (sharedData.account.userData, processor->getName());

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

    if (sharedData.debugEnabled)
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
    // In design units, scaled with everything else: drawn at the window's own size it grew over
    // "Phase" and outgrew every other text as the window shrank. Smaller than the controls' names.
    const auto s = layout.getWidth() > 0 ? (float) getWidth() / (float) layout.getWidth() : 1.0f;
    const auto box = juce::Rectangle<float> ((float) getWidth() - 52.0f * s, (float) getHeight() - 20.0f * s, 40.0f * s, 12.0f * s);
    // Most frames repaint only the graphs: no text is laid out for them.
    if (! g.clipRegionIntersects (box.getSmallestIntegerContainer()))
        return;
    g.setColour (findColour (baseBackgroundColourId).withAlpha ((juce::uint8) 0x66));
    g.fillRect (box);

    g.setColour (findColour (foregroundColourId).withAlpha ((juce::uint8) 0xB2));
    g.setFont (juce::Font (versionFontHeight * s, juce::Font::italic));
    g.drawText (versionText(), box, juce::Justification::centred, true);
}

juce::String AP_Editor::versionText()
{
    // The version as the host and the installer show it, not the shorter form presets store.
    return ProductIdentity::version();
}

//==============================================================================
void AP_Editor::holdEnabled (bool down)
{
    auto& enabled = processor->getBuiltIns().getEnabled();
    const bool live = processor->getBuiltIns().getLive().getValue() != 0.0f;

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

bool AP_Editor::keyPressed (const juce::KeyPress& key)
{
    // Escape closes the page opened last from this editor.
    return key == juce::KeyPress::escapeKey && closeTopPageOpenedFrom (this);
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
