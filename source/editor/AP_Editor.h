#pragma once

#include <JuceHeader.h>

#include "editor/AP_Layout.h"
#include "presets/PresetNotices.h"

#include <memory>

class InternalPlugin;
class SharedProcessData;

// The editor the host shows for a processor: the design surface with the processor's panel,
// scaled uniformly to the window's width at the surface's aspect ratio and drawn through OpenGL
// for the main processor. It restores the theme (main processor) and the remembered width when it
// opens and stores both when it closes, sets the process-wide display scale for narrow displays,
// draws the version box, repaints after the window moves, and in Live mode turns every press in the
// window into a hold of Enabled. The pages opened from it close with it, and Escape closes the top
// one. Where the OpenGL driver turns out to draw on the CPU itself (Linux machines without a
// hardware driver), the editor draws without it, which costs far less. Message thread.
class AP_Editor : public juce::AudioProcessorEditor,
                  private juce::Timer
{
public:
    // Takes ownership of the panel (through the design surface). The processor must be an
    // InternalPlugin; the context is the processor's, which the editor hands to its pages.
    AP_Editor (juce::Component* panel, juce::AudioPluginInstance* processor, const EditorContext& context);
    ~AP_Editor() override;

    // Attaches (true) or detaches the OpenGL context.
    void setOpenGLEnabled (bool shouldBeEnabled);
    bool isOpenGLAttached() const noexcept { return openGLContext.isAttached(); }
    // Whether OpenGL may be used at all: not when the environment variable PLOVIX_OPENGL is "0",
    // "off" or "false" (for hosts and drivers where it misbehaves), nor once a software renderer
    // was found in this process, unless PLOVIX_OPENGL is "always".
    static bool isOpenGLAllowed();
    // Whether an OpenGL renderer's name (GL_RENDERER) is one of the drivers that rasterise on the
    // CPU (Mesa's llvmpipe, softpipe and swrast, OpenSWR, Windows' and macOS's fallbacks).
    static bool isSoftwareRenderer (const juce::String& rendererName);
    // Whether a software renderer was found in this process, which then no editor draws with.
    static bool isSoftwareRendererFound() noexcept;
    // The renderer the last OpenGL context made here named (empty before the first).
    static juce::String getOpenGLRendererName();

    // The process-wide display scale for displays with these user areas measured at global scale
    // 1: the narrowest non-empty width over 1280, at most 1.
    static float globalScaleFor (const juce::Array<juce::Rectangle<int>>& userAreas);
    // The user areas of the present displays at global scale 1.
    static juce::Array<juce::Rectangle<int>> unscaledUserAreas();

    // The version box's text, in design units: below the controls' 12-unit names.
    static constexpr float versionFontHeight = 10.0f;
    // The version box's text: "8.2.8".
    static juce::String versionText();

    AP_Layout& getLayout() noexcept { return layout; }
    juce::TextButton& getOpenGLButton() noexcept { return openGLButton; }

    void resized() override;
    void childBoundsChanged (juce::Component*) override;
    void paintOverChildren (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void timerCallback() override;

private:
    // Clears the frame; on the context's creation it looks at the driver and, when that draws on
    // the CPU, has the editor detach the context.
    struct CustomOpenGlRenderer : public juce::OpenGLRenderer
    {
        explicit CustomOpenGlRenderer (AP_Editor& e) : editor (&e) {}
        void newOpenGLContextCreated() override;
        void renderOpenGL() override;
        void openGLContextClosing() override {}

        juce::Component::SafePointer<AP_Editor> editor; // made on the message thread, only copied here
    };

    void drawWithoutOpenGLOnSoftwareRenderer();

    void restoreTheme();
    void applyGlobalScale();
    void restoreSize();
    void storeSizeAndTheme();
    // Live mode: a press holds Enabled on until the release.
    void holdEnabled (bool down);

    // Shows what the processor's preset work tells the user afterwards.
    struct NoticeShower : public PresetNotices::Listener
    {
        void presetNotice (const juce::String& text) override;
    };

    AP_Layout layout;
    juce::OpenGLContext openGLContext;
    InternalPlugin* processor;
    CustomOpenGlRenderer renderer { *this };
    SharedProcessData& sharedData;
    juce::TextButton openGLButton { "openGL" };
    int lastScreenX = 0, lastScreenY = 0;
    bool holdingEnabled = false;
    NoticeShower noticeShower;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AP_Editor)
};
