#pragma once

// What the hosted editor tests share: the built bundle's editor shown on the X screen, points of
// its design surface on that screen, the windows it opens and clicks that retry.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "plugin/PlovixPlugin.h"
#include "support/TestHelpers.h"
#include "support/XWindowTree.h"
#include "support/TestServices.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace plovix::test
{
inline juce::AudioProcessorParameter* parameterNamed (const juce::Array<juce::AudioProcessorParameter*>& params,
                                                      const juce::String& name)
{
    for (auto* p : params)
        if (p->getName (64) == name)
            return p;
    return nullptr;
}

// Saves a preset of the product in the user's pack with "Freq" near a normalised value, and
// returns the value it holds (the parameter snaps to its steps).
inline float savePresetWithFreq (const juce::String& name, float freq)
{
    PlovixPlugin product { plovix::test::sharedServices() };
    auto* param = parameterNamed (product.getParameters(), "Freq");
    if (param == nullptr)
        return -1.0f;
    param->setValueNotifyingHost (freq);
    product.getPresetSession().getLoadedPreset().getMetaTree().setProperty ("name", name, nullptr);
    EXPECT_TRUE (product.getPresetSession().savePreset());
    return param->getValue();
}

// The plug-in's editor in a window of its own at (40, 40), once its view is on the screen.
inline std::unique_ptr<juce::AudioProcessorEditor> showEditorOnScreen (juce::AudioPluginInstance& plugin)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
    if (editor == nullptr)
        return editor;
    editor->setTopLeftPosition (40, 40);
    editor->addToDesktop (0);
    editor->setVisible (true);
    EXPECT_TRUE (pumpMessagesUntil ([&] {
        auto* peer = editor->getPeer();
        return peer != nullptr && countXDescendants ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle()) >= 2;
    }));
    return editor;
}

// Where a point of the editor's design surface is on the screen: the host's window holds the
// plug-in's view at its top left, scaled to the window's width.
struct Surface
{
    juce::Point<int> toScreen (float x, float y) const
    {
        const auto scale = (float) editor.getWidth() / (float) designWidth;
        return editor.getScreenPosition() + juce::Point<float> (x * scale, y * scale).roundToInt();
    }

    bool click (float x, float y) const
    {
        const auto p = toScreen (x, y);
        return clickOnScreen (p.x, p.y);
    }

    static constexpr int designWidth = 508;
    juce::Component& editor;
};

// An area of the screen as an image (black where the display gave nothing).
inline juce::Image screenPicture (const XWindowBox& area)
{
    const auto pixels = screenPixels (area);
    juce::Image image (juce::Image::RGB, area.width, area.height, true);
    if (pixels.size() == (size_t) area.width * (size_t) area.height)
        for (int y = 0; y < area.height; ++y)
            for (int x = 0; x < area.width; ++x)
                image.setPixelAt (x, y, juce::Colour (0xff000000 | pixels[(size_t) (y * area.width + x)]));
    return image;
}

// The shown top-level windows that were not there before: pop-up menus and pages.
inline std::vector<XWindowBox> newWindows (const std::vector<XWindowBox>& before)
{
    std::vector<XWindowBox> result;
    for (const auto& w : shownTopLevelWindows())
        if (std::none_of (before.begin(), before.end(), [&] (const XWindowBox& b) { return b.id == w.id; }))
            result.push_back (w);
    return result;
}

// Clicks until the condition holds, waiting a while after each click: a menu ignores clicks in
// its first moments.
inline bool clickUntil (const std::function<bool()>& click, const std::function<bool()>& condition, int waitMs = 1000)
{
    for (int attempt = 0; attempt < 30; ++attempt)
    {
        if (! click())
            return false;
        if (pumpMessagesUntil (condition, waitMs))
            return true;
    }
    return condition();
}

inline bool clickUntil (juce::Point<int> p, const std::function<bool()>& condition, int waitMs = 1000)
{
    return clickUntil ([p] { return clickOnScreen (p.x, p.y); }, condition, waitMs);
}

// Opens the top bar's preset menu and its first pack's sub-menu; returns the sub-menu's window
// (empty when either did not open). `before` holds the windows shown before the menu.
inline XWindowBox openFirstPackMenu (const Surface& surface, const std::vector<XWindowBox>& before)
{
    if (! clickUntil ([&] { return surface.click (112.0f, 13.0f); }, [&] { return newWindows (before).size() == 1; }, 10000))
        return {};
    const auto menu = newWindows (before).front();
    if (! clickUntil ([&] { return clickOnScreen (menu.x + menu.width / 2, menu.y + menu.height / 2); },
                      [&] { return newWindows (before).size() == 2; }))
        return {};
    const auto windows = newWindows (before);
    return windows[0].id == menu.id ? windows[1] : windows[0];
}
} // namespace plovix::test
