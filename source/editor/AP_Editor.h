#pragma once

#include <JuceHeader.h>

#include "editor/AP_Layout.h"
#include "presets/PresetNotices.h"

#include <memory>

class InternalPlugin;
class MySharedData;

// The editor the host shows for a processor: the design surface with the processor's panel,
// scaled uniformly to the window's width at the surface's aspect ratio and drawn through OpenGL
// for the main processor. It restores the theme (main processor) and the remembered width when it
// opens and stores both when it closes, sets the process-wide display scale for narrow displays,
// draws the version box, repaints after the window moves, and in Live mode turns every press in the
// window into a hold of Enabled. Message thread.
class AP_Editor : public juce::AudioProcessorEditor,
                  private juce::Timer
{
public:
    // Takes ownership of the panel (through the design surface). The processor must be an
    // InternalPlugin.
    AP_Editor (juce::Component* panel, juce::AudioPluginInstance* processor);
    ~AP_Editor() override;

    // Attaches (true) or detaches the OpenGL context.
    void setOpenGLEnabled (bool shouldBeEnabled);
    bool isOpenGLAttached() const noexcept { return openGLContext.isAttached(); }
    // Whether OpenGL may be used at all: not when the environment variable PLOVIX_OPENGL is "0",
    // "off" or "false" (for hosts and drivers where it misbehaves).
    static bool isOpenGLAllowed();

    // The process-wide display scale for displays with these user areas measured at global scale
    // 1: the narrowest non-empty width over 1280, at most 1.
    static float globalScaleFor (const juce::Array<juce::Rectangle<int>>& userAreas);
    // The user areas of the present displays at global scale 1.
    static juce::Array<juce::Rectangle<int>> unscaledUserAreas();

    AP_Layout& getLayout() noexcept { return layout; }
    juce::TextButton& getOpenGLButton() noexcept { return openGLButton; }

    void resized() override;
    void childBoundsChanged (juce::Component*) override;
    void paintOverChildren (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void timerCallback() override;

private:
    struct CustomOpenGlRenderer : public juce::OpenGLRenderer
    {
        void newOpenGLContextCreated() override {}
        void renderOpenGL() override;
        void openGLContextClosing() override {}
    };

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
    CustomOpenGlRenderer renderer;
    std::shared_ptr<MySharedData> sharedData;
    juce::TextButton openGLButton { "openGL" };
    int lastScreenX = 0, lastScreenY = 0;
    bool holdingEnabled = false;
    NoticeShower noticeShower;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AP_Editor)
};
