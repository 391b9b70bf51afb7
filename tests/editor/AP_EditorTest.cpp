#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "editor/EditorTestSupport.h"
#include "plugin/PlovixPlugin.h"
#include "presets/LibraryManager.h"
#include "support/DisplayCheck.h"
#include "ui_kit/DisplayWindow.h"
#include "ui_kit/PageWindows.h"
#include "ui_kit/StyleSheet.h"
#include "ui_kit/TextContrast.h"
#include "ui_kit/WindowSizes.h"
#include "support/TestServices.h"

#include <thread>
#include <utility>

using namespace plovix::test;

namespace
{
StyleSheet& styleSheet() { return dynamic_cast<StyleSheet&> (juce::LookAndFeel::getDefaultLookAndFeel()); }

std::unique_ptr<AP_Editor> openEditor (InternalPlugin& p, CountingPanel** panel = nullptr)
{
    auto* content = new CountingPanel();
    if (panel != nullptr)
        *panel = content;
    return std::make_unique<AP_Editor> (content, &p, EditorContext::of (p));
}

// The editor as a window of its own on the X display.
void showOnDesktop (AP_Editor& editor)
{
    editor.setTopLeftPosition (100, 100);
    editor.addToDesktop (0);
    editor.setVisible (true);
}

// A press and release at the middle of the window, delivered as the windowing system would.
void pressAndRelease (AP_Editor& editor, const std::function<void()>& whileHeld)
{
    auto* peer = editor.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto position = editor.getLocalBounds().getCentre().toFloat();
    const auto time = juce::Time::currentTimeMillis();
    const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
    peer->handleMouseEvent (mouse, position, {}, 0.0f, 0.0f, time);
    peer->handleMouseEvent (mouse, position, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, time + 1);
    whileHeld();
    // The hold may have closed the editor, and its window with it.
    if (juce::ComponentPeer::isValidPeer (peer))
        peer->handleMouseEvent (mouse, position, {}, 0.0f, 0.0f, time + 50);
}
} // namespace

TEST (AP_Editor, OpensAtTheSurfaceSizeWithLimitsAndAFixedAspect)
{
    GlobalScaleGuard scale;
    EditorTestProcessor p;
    auto editor = openEditor (p);

    EXPECT_EQ (editor->getWidth(), 508);
    EXPECT_EQ (editor->getHeight(), 354);
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 338);
    EXPECT_EQ (constrainer->getMinimumHeight(), 236);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1016);
    EXPECT_EQ (constrainer->getMaximumHeight(), 708);
    EXPECT_NEAR (constrainer->getFixedAspectRatio(), 1.4350, 1.0e-4);
    EXPECT_TRUE (editor->isResizable());
}

TEST (AP_Editor, ScalesTheSurfaceToTheWindowWidthKeepingItsAspect)
{
    GlobalScaleGuard scale;
    EditorTestProcessor p;
    auto editor = openEditor (p);

    editor->setSize (1016, 600); // the height follows the width
    EXPECT_EQ (editor->getHeight(), 708);
    EXPECT_EQ (editor->getLayout().getBounds(), juce::Rectangle<int> (0, 0, 508, 354));
    EXPECT_EQ (editor->getLayout().getTransform(), juce::AffineTransform::scale (2.0f));
    EXPECT_EQ (editor->getLayout().getBoundsInParent(), juce::Rectangle<int> (0, 0, 1016, 708));
}

// The version box is part of the design: at every size it sits in the same corner of the surface,
// right of the "Phase" label as at the opening size, and its text stays smaller than the
// controls' names.
TEST (AP_Editor, TheVersionBoxScalesWithTheEditor)
{
    GlobalScaleGuard scale;
    EditorTestProcessor p;
    auto editor = openEditor (p);

    struct Ink
    {
        juce::Rectangle<int> box;
        int textRows = 0;
    };
    // What the box alone draws: its fill, and the text over it (more opaque).
    const auto inkAt = [&editor] (int width) {
        editor->setSize (width, 0);
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        {
            juce::Graphics g (image);
            editor->paintOverChildren (g);
        }
        Ink ink;
        for (int y = 0; y < image.getHeight(); ++y)
        {
            bool text = false;
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto alpha = image.getPixelAt (x, y).getAlpha();
                if (alpha > 0)
                    ink.box = ink.box.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.box.getUnion ({ x, y, 1, 1 });
                text = text || alpha > 0x90;
            }
            ink.textRows += text ? 1 : 0;
        }
        return ink;
    };

    for (const int width : { 338, 508, 1016 })
    {
        SCOPED_TRACE (width);
        const auto s = (float) width / 508.0f;
        const auto ink = inkAt (width);
        const juce::Rectangle<float> expected ((float) editor->getWidth() - 52.0f * s, (float) editor->getHeight() - 20.0f * s, 40.0f * s, 12.0f * s);
        EXPECT_LE (std::abs ((float) ink.box.getX() - expected.getX()), 1.0f);
        EXPECT_LE (std::abs ((float) ink.box.getY() - expected.getY()), 1.0f);
        EXPECT_LE (std::abs ((float) ink.box.getRight() - expected.getRight()), 1.0f);
        EXPECT_LE (std::abs ((float) ink.box.getBottom() - expected.getBottom()), 1.0f);
        // The text's height follows the scale and stays below the names' 12 units.
        EXPECT_GT (ink.textRows, 0);
        EXPECT_LT ((float) ink.textRows, 12.0f * s);
        // Right of the "Phase" label, centred on its slider at 388 ... 485 of the surface.
        EXPECT_GE ((float) ink.box.getX() / s, 455.0f);
    }
}

// The version as the host and the installer name it, whole, not the shorter form presets store.
TEST (AP_Editor, TheVersionBoxReadsTheProductsVersion)
{
    GlobalScaleGuard scale;
    EditorTestProcessor p;
    auto editor = openEditor (p);
    EXPECT_EQ (AP_Editor::versionText(), "8.2.8");

    const auto box = juce::Rectangle<int> (editor->getWidth() - 52, editor->getHeight() - 20, 40, 12);
    const juce::Font font (AP_Editor::versionFontHeight, juce::Font::italic);
    int found = 0;
    for (const auto& text : drawnTexts (*editor, juce::Colours::black))
        if (box.contains (text.area.getCentre()))
        {
            ++found;
            EXPECT_EQ (text.glyphNumbers, glyphNumbersOf (font, "8.2.8"));
        }
    EXPECT_EQ (found, 1);
}

TEST (AP_Editor, ReopensAtTheWidthItWasClosedAt)
{
    GlobalScaleGuard scale;
    EditorTestProcessor p;
    openEditor (p)->setSize (762, 100);

    auto editor = openEditor (p);
    EXPECT_EQ (editor->getBounds().getWidth(), 762);
    EXPECT_EQ (editor->getHeight(), 531);
    EXPECT_EQ ((int) plovix::test::sharedServices()->getProductSettings()["width"], 762);
    EXPECT_EQ ((int) plovix::test::sharedServices()->getProductSettings()["height"], 531);
    editor.reset();

    // A width outside the limits (an edited user file) opens at the nearest limit.
    saveWindowSize (plovix::test::sharedServices()->account.userData, p.getName(), { 0, 0, 5000, 10 });
    EXPECT_EQ (openEditor (p)->getWidth(), 1016);
    saveWindowSize (plovix::test::sharedServices()->account.userData, p.getName(), { 0, 0, 12, 10 });
    EXPECT_EQ (openEditor (p)->getWidth(), 338);
}

TEST (AP_Editor, ClosingStoresTheThemeAndTheMainProcessorsEditorRestoresIt)
{
    GlobalScaleGuard scale;
    EditorTestProcessor p;
    auto& sheet = styleSheet();
    auto settings = plovix::test::sharedServices()->getProductSettings();

    // The theme as it is when the editor closes.
    const auto seed = juce::Colour (0xff224466);
    auto first = openEditor (p);
    sheet.setColourScheme (seed, 0.2f, 0.3f);
    first.reset();
    EXPECT_EQ (settings["UISeedColor"].toString(), seed.toString());
    EXPECT_EQ ((double) settings["contrast"], (double) 0.3f);
    EXPECT_EQ ((double) settings["sat"], (double) 0.2f);
    EXPECT_FALSE ((bool) settings["useGL"]); // never on a display
    EXPECT_EQ ((int) settings["width"], 508);
    EXPECT_EQ ((int) settings["height"], 354);

    // Stored keys are applied on opening.
    settings.setProperty ("UISeedColor", "ff336699", nullptr);
    settings.setProperty ("contrast", 0.5, nullptr);
    settings.setProperty ("sat", 0.15, nullptr);
    {
        auto editor = openEditor (p);
        EXPECT_EQ (sheet.seedColour, juce::Colour (0xff336699));
        EXPECT_EQ (sheet.contrast, 0.5f);
        EXPECT_EQ (sheet.saturation, 0.15f);
    }

    // An empty seed leaves the theme alone.
    sheet.setColourScheme (seed, 0.2f, 0.3f);
    settings.setProperty ("UISeedColor", "", nullptr);
    openEditor (p).reset();
    EXPECT_EQ (sheet.seedColour, seed);
    EXPECT_EQ (sheet.saturation, 0.2f);

    // No stored seed: the current one again, with saturation and contrast 0.
    settings.removeProperty ("UISeedColor", nullptr);
    settings.removeProperty ("contrast", nullptr);
    settings.removeProperty ("sat", nullptr);
    {
        auto editor = openEditor (p);
        EXPECT_EQ (sheet.seedColour, seed);
        EXPECT_EQ (sheet.saturation, 0.0f);
        EXPECT_EQ (sheet.contrast, 0.0f);
    }
}

TEST (AP_Editor, AnInnerProcessorsEditorReadsNoThemeAndUsesNoOpenGL)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    GlobalScaleGuard scale;
    EditorTestProcessor p (false);
    auto& sheet = styleSheet();
    const auto seed = sheet.seedColour;
    plovix::test::sharedServices()->getProductSettings().setProperty ("UISeedColor", "ff993311", nullptr);

    auto editor = openEditor (p);
    EXPECT_EQ (sheet.seedColour, seed);
    EXPECT_EQ (editor->getOpenGLButton().getParentComponent(), nullptr);
    showOnDesktop (*editor);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return editor->isShowing(); }));
    EXPECT_FALSE (editor->isOpenGLAttached());

    editor.reset();
    // It still stores the theme on closing.
    EXPECT_EQ (plovix::test::sharedServices()->getProductSettings()["UISeedColor"].toString(), seed.toString());
}

TEST (AP_Editor, TheGlobalScaleComesFromTheNarrowestDisplay)
{
    struct Row { std::vector<int> widths; float scale; };
    const Row rows[] = {
        { { 1024 }, 0.8f },        { { 1280 }, 1.0f },        { { 1920 }, 1.0f },
        { { 1920, 1024 }, 0.8f },  { { 0, 1280 }, 1.0f },     { {}, 1.0f },
    };
    for (const auto& row : rows)
    {
        juce::Array<juce::Rectangle<int>> areas;
        for (auto w : row.widths)
            areas.add ({ 0, 0, w, w == 0 ? 0 : 700 });
        EXPECT_FLOAT_EQ (AP_Editor::globalScaleFor (areas), row.scale) << row.widths.size();
    }

    // On this display, and again for a second editor: the rule measures at scale 1, so opening
    // editors does not toggle the scale.
    GlobalScaleGuard scale;
    const auto expected = AP_Editor::globalScaleFor (AP_Editor::unscaledUserAreas());
    EditorTestProcessor p;
    for (int i = 0; i < 2; ++i)
    {
        auto editor = openEditor (p);
        EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), expected) << i;
    }
}

namespace
{
// The values a host hears for one parameter, in order.
struct HostEar : juce::AudioProcessorListener
{
    HostEar (juce::AudioProcessor& p, int parameterIndex) : processor (p), index (parameterIndex) { processor.addListener (this); }
    ~HostEar() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int i, float value) override
    {
        if (i == index)
            values += (values.isEmpty() ? "" : " ") + juce::String (value);
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::AudioProcessor& processor;
    const int index;
    juce::String values;
};
} // namespace

// In Live mode a press anywhere in the window, on any control, holds Enabled on until the release,
// inside one gesture, and the host hears both values; otherwise presses leave Enabled alone.
TEST (AP_Editor, InLiveModeAPressAnywhereHoldsTheProcessorOn)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    GlobalScaleGuard scale;
    EditorTestProcessor p;
    // A host parameter on Enabled's value, as a product may list it.
    auto* hostEnabled = p.addParam (new MidiParam (&p.getBuiltIns().getEnabled()));
    p.registerParameters();
    auto editor = openEditor (p);
    showOnDesktop (*editor);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return editor->isShowing(); }));

    p.getBuiltIns().getEnabled().setRealValue (0.0f);
    pressAndRelease (*editor, [&] { EXPECT_EQ (p.getBuiltIns().getEnabled().getRealValue(), 0.0f); });
    EXPECT_EQ (p.getBuiltIns().getEnabled().getRealValue(), 0.0f);

    p.getBuiltIns().getLive().setRealValue (1.0f);
    pumpMessagesUntil ([&] { return p.getBuiltIns().getEnabled().getMidiApplyMode() == MidiApplyMode::hold; });
    HostEar host (p, hostEnabled->getParameterIndex());
    pressAndRelease (*editor, [&] {
        EXPECT_EQ (p.getBuiltIns().getEnabled().getRealValue(), 1.0f);
        EXPECT_TRUE (p.getBuiltIns().getEnabled().isChanging());
        EXPECT_TRUE (pumpMessagesUntil ([&] { return host.values.endsWith ("1"); }));
    });
    EXPECT_EQ (p.getBuiltIns().getEnabled().getRealValue(), 0.0f);
    EXPECT_FALSE (p.getBuiltIns().getEnabled().isChanging());
    EXPECT_TRUE (pumpMessagesUntil ([&] { return host.values.endsWith ("1 0"); })) << host.values;

    // The host closes the editor while the press is held: the hold ends as a release ends it.
    pressAndRelease (*editor, [&] {
        ASSERT_TRUE (p.getBuiltIns().getEnabled().isChanging());
        ASSERT_TRUE (pumpMessagesUntil ([&] { return host.values.endsWith ("1 0 1"); })) << host.values;
        editor.reset();
    });
    editor.reset();
    EXPECT_EQ (p.getBuiltIns().getEnabled().getRealValue(), 0.0f);
    EXPECT_FALSE (p.getBuiltIns().getEnabled().isChanging());
    EXPECT_TRUE (pumpMessagesUntil ([&] { return host.values.endsWith ("1 0 1 0"); })) << host.values;
}

TEST (AP_Editor, SoftwareRenderersAreToldFromHardwareOnesByName)
{
    const std::pair<const char*, bool> renderers[] = {
        { "llvmpipe (LLVM 15.0.6, 256 bits)", true },
        { "softpipe", true },
        { "Software Rasterizer", true },
        { "Mesa X11 swrast", true },
        { "SWR (LLVM 6.0.0, 256 bits)", true },
        { "zink (llvmpipe (LLVM 15.0.6, 256 bits))", true },
        { "GDI Generic", true },
        { "Microsoft Basic Render Driver", true },
        { "Apple Software Renderer", true },
        { "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false },
        { "AMD Radeon RX 6800 (navi21, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false },
        { "NVIDIA GeForce RTX 3080/PCIe/SSE2", false },
        { "Apple M1", false },
        { "", false },
    };
    for (const auto& [name, software] : renderers)
        EXPECT_EQ (AP_Editor::isSoftwareRenderer (name), software) << name;
}

// The display here has no hardware driver: its renderer (Mesa's llvmpipe) draws on the CPU, so the
// editor leaves OpenGL once it has seen it, and later editors do not try it again. Told to use it
// always, or never, the editor does as it is told.
TEST (AP_Editor, TheMainProcessorsEditorLeavesOpenGLOnASoftwareRenderer)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    GlobalScaleGuard scale;
    EditorTestProcessor p;
    {
        ScopedEnvironment always ("PLOVIX_OPENGL", "always");
        CountingPanel* panel = nullptr;
        auto editor = openEditor (p, &panel);
        showOnDesktop (*editor);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return editor->isOpenGLAttached() && panel->paints > 0; }, 10000));
        ASSERT_TRUE (pumpMessagesUntil ([&] { return AP_Editor::getOpenGLRendererName().isNotEmpty(); }, 10000));
        EXPECT_FALSE (AP_Editor::isSoftwareRendererFound());

        // The debug toggle switches it off and on; it starts on.
        auto& button = editor->getOpenGLButton();
        EXPECT_TRUE (button.getToggleState());
        button.setToggleState (false, juce::sendNotificationSync);
        EXPECT_FALSE (editor->isOpenGLAttached());
        button.setToggleState (true, juce::sendNotificationSync);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return editor->isOpenGLAttached(); }, 10000));
    }
    EXPECT_TRUE ((bool) plovix::test::sharedServices()->getProductSettings()["useGL"]);

    const auto renderer = AP_Editor::getOpenGLRendererName();
    if (! AP_Editor::isSoftwareRenderer (renderer))
        GTEST_SKIP() << "this display's renderer draws in hardware: " << renderer;

    {
        CountingPanel* panel = nullptr;
        auto editor = openEditor (p, &panel);
        showOnDesktop (*editor);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return AP_Editor::isSoftwareRendererFound() && ! editor->isOpenGLAttached(); }, 10000))
            << renderer;
        EXPECT_FALSE (editor->getOpenGLButton().getToggleState());
        const auto paints = panel->paints.load();
        editor->repaint();
        EXPECT_TRUE (pumpMessagesUntil ([&] { return panel->paints > paints; }));
    }
    EXPECT_FALSE ((bool) plovix::test::sharedServices()->getProductSettings()["useGL"]);

    // The next editor does not attach a context at all.
    for (const char* setting : { "", "off" })
    {
        ScopedEnvironment openGL ("PLOVIX_OPENGL", setting);
        CountingPanel* panel = nullptr;
        auto editor = openEditor (p, &panel);
        EXPECT_FALSE (editor->isOpenGLAttached()) << setting;
        showOnDesktop (*editor);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return panel->paints > 0; }, 10000));
        EXPECT_FALSE (editor->isOpenGLAttached()) << setting;
        EXPECT_FALSE (editor->getOpenGLButton().getToggleState()) << setting;
    }
}

// The pages opened from the editor close with it, floating or on their covers, and Escape in the
// editor closes the one opened last; pages opened from elsewhere stay up and go with the processor.
TEST (AP_Editor, ClosingTheEditorClosesItsPagesAndLeavesNothingBehind)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    GlobalScaleGuard scale;
    const auto desktopComponents = juce::Desktop::getInstance().getNumComponents();
    {
        // The product as the host loads it: as the main processor, it takes the pages of no
        // processor or editor along when it goes.
        PlovixPlugin p { sharedServices() };
        p.setMainProcessor (true);
        auto editor = openEditor (p);
        showOnDesktop (*editor);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return editor->isShowing(); }));

        int deletions = 0;
        struct Page : juce::Component
        {
            explicit Page (int& d) : deletions (d) { setSize (300, 200); }
            ~Page() override { ++deletions; }
            int& deletions;
        };
        auto& opener = editor->getLayout();
        openPageFor (&p, "Automation", new Page (deletions), &opener)->floatOnDesktop();
        auto* second = openPageFor (nullptr, "Parameter", new Page (deletions), &opener);
        openPageFor (nullptr, "Parameter", new Page (deletions), &opener);
        EXPECT_EQ (second->getEditor(), editor.get());

        // Escape in the editor: the page opened last goes, then the one before.
        EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
        ASSERT_TRUE (pumpMessagesUntil ([&] { return deletions == 1; }));
        EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
        ASSERT_TRUE (pumpMessagesUntil ([&] { return deletions == 2; }));
        EXPECT_FALSE (editor->keyPressed (juce::KeyPress ('a')));

        // Pages opened from elsewhere are not the editor's.
        auto* page = new juce::Component();
        page->setSize (300, 200);
        auto* window = new SettingsWindow ("Parameter", page);
        new Screen (window);
        auto* floating = new SettingsWindow ("Automation", new juce::Label ({}, "page"));
        new Screen (floating);
        floating->floatOnDesktop();
        ASSERT_EQ (floatingWindows.size(), 2);

        editor.reset();
        EXPECT_EQ (deletions, 3) << "the editor's floating page went with it";
        ASSERT_TRUE (pumpMessagesUntil ([] { return Screen::getOpenScreens().size() == 1; }));
        EXPECT_TRUE (window->isShowing());
        EXPECT_TRUE (floating->isShowing());
        EXPECT_EQ (floatingWindows, juce::Array<SettingsWindow*> ({ floating }));
    }
    EXPECT_TRUE (pumpMessagesUntil ([] { return Screen::getOpenScreens().isEmpty() && floatingWindows.isEmpty(); }));
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopComponents);
}

// The background is drawn relative to the window's place on its monitor, so the position watch
// repaints after a move, and never while the window stays put. A one-pixel corner repainted
// after the check shows when the window's pending repaints have been drawn.
TEST (AP_Editor, RepaintsAfterItsWindowMovesAndOnlyThen)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    GlobalScaleGuard scale;
    EditorTestProcessor p (false); // no OpenGL: the window draws through the X peer
    CountingPanel* panel = nullptr;
    auto editor = openEditor (p, &panel);
    CountingPanel corner;
    corner.setBounds (0, 0, 1, 1);
    editor->addAndMakeVisible (corner);
    showOnDesktop (*editor);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return panel->paints > 0; }));

    const auto panelPaintsAfterCheck = [&] {
        editor->timerCallback();
        const int before = corner.paints;
        corner.repaint();
        EXPECT_TRUE (pumpMessagesUntil ([&] { return corner.paints > before; }));
        return panel->paints.load();
    };

    // The first check after showing takes the position; the X server's first exposures may
    // still come in after it (late on a busy machine), so wait until the count holds for a
    // run of checks.
    auto settled = panelPaintsAfterCheck();
    for (int i = 0, unchanged = 0; i < 200 && unchanged < 5; ++i)
        unchanged = std::exchange (settled, panelPaintsAfterCheck()) == settled ? unchanged + 1 : 0;
    EXPECT_EQ (panelPaintsAfterCheck(), settled);
    EXPECT_EQ (panelPaintsAfterCheck(), settled);

    editor->setTopLeftPosition (180, 140);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return editor->getScreenPosition() == juce::Point<int> (180, 140); }));
    EXPECT_GT (panelPaintsAfterCheck(), settled);
}

TEST (AP_EditorConcurrency, ShowsWhatThePresetWorkAndTheLibraryTellTheUserWhileItIsOpen)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    const auto openTexts = [] {
        juce::StringArray texts;
        for (auto* window : DisplayWindow::getOpenWindows())
            texts.add (window->getText());
        return texts.joinIntoString ("|");
    };
    const auto closeAll = [] {
        for (auto* window : juce::Array<DisplayWindow*> (DisplayWindow::getOpenWindows()))
            delete window;
    };
    closeAll();

    EditorTestProcessor p;
    {
        auto editor = openEditor (p);
        p.getPresetSession().getPresetNotices().post ("Preset Saved");
        LibraryManager::getNotices().post ("Install Failed");
        EXPECT_EQ (openTexts(), "Preset Saved|Install Failed");
        closeAll();

        // Posted from another thread, shown once the message thread has it.
        std::thread ([&] { p.getPresetSession().getPresetNotices().post ("Preset Not Saved"); }).join();
        EXPECT_TRUE (pumpMessagesUntil ([&] { return openTexts() == "Preset Not Saved"; }));
        closeAll();

        // A second instance's editor: each shows its own processor's lines, the library's once.
        EditorTestProcessor other;
        {
            auto otherEditor = openEditor (other);
            other.getPresetSession().getPresetNotices().post ("Network Error");
            LibraryManager::getNotices().post ("New Presets Installed");
            EXPECT_EQ (openTexts(), "Network Error|New Presets Installed");
            closeAll();
        }
        LibraryManager::getNotices().post ("Install Failed");
        EXPECT_EQ (openTexts(), "Install Failed") << "still shown while one editor is open";
        closeAll();
    }

    // Closed, the editor shows nothing more.
    p.getPresetSession().getPresetNotices().post ("Preset Saved");
    LibraryManager::getNotices().post ("Install Failed");
    EXPECT_TRUE (openTexts().isEmpty());
}
