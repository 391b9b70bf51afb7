#pragma once

#include <JuceHeader.h>

#include "support/TestHelpers.h"
#include "ui_kit/DisplayWindow.h"
#include "ui_kit/StyleSheet.h"

#include <functional>

namespace plovix::test
{
// A StyleSheet made JUCE's default for the rest of the test process (JUCE deletes it at shutdown).
inline StyleSheet& installStyleSheet()
{
    auto* sheet = new StyleSheet();
    juce::LookAndFeel::setDefaultLookAndFeel (sheet);
    return *sheet;
}

// The open message pop-up showing the text, or nullptr.
inline DisplayWindow* openWindowWith (const juce::String& text)
{
    for (auto* window : DisplayWindow::getOpenWindows())
        if (window->getText() == text)
            return window;
    return nullptr;
}

// The texts of the open message pop-ups, oldest first.
inline juce::StringArray openTexts()
{
    juce::StringArray texts;
    for (auto* window : DisplayWindow::getOpenWindows())
        texts.add (window->getText());
    return texts;
}

inline juce::Colour lightSeed() { return juce::Colour::fromHSV (0.55f, 0.3f, 0.92f, 1.0f); }

inline juce::Colour productSeed()
{
    const juce::Colour slate (0xff708090);
    return juce::Colour::fromHSV (slate.getHue(), slate.getSaturation(), 0.1f, 1.0f);
}

// What the drawing calls leave on a transparent image of the given size.
inline juce::Image draw (int width, int height, const std::function<void (juce::Graphics&)>& paint)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true);
    juce::Graphics g (image);
    paint (g);
    return image;
}

inline juce::Image snapshot (juce::Component& c)
{
    return draw (c.getWidth(), c.getHeight(), [&] (juce::Graphics& g) { c.paintEntireComponent (g, true); });
}

inline bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

inline bool isBlank (const juce::Image& image, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;
    return true;
}

inline bool isBlank (const juce::Image& image) { return isBlank (image, image.getBounds()); }

// A mouse event at a position of the component, as JUCE would deliver it: a press there, or a drag
// there from a press at downPosition.
inline juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> position, juce::Point<float> downPosition,
                                    juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                    int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods, 1.0f, 0.0f, 0.0f, 0.0f,
                             0.0f, &c, &c, now, downPosition, now, clicks, position != downPosition);
}

// A left-button press or drag at a position of the component.
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> position)
{
    return mouseEvent (c, position, position);
}

inline juce::ModifierKeys leftButtonWith (int modifierFlags)
{
    return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | modifierFlags);
}

// A plain window on the desktop holding a component for the life of this object, so the component
// is showing: it can take focus and open its editors.
struct DesktopWindow
{
    explicit DesktopWindow (juce::Component& content, juce::Rectangle<int> bounds = { 100, 100, 400, 200 })
    {
        window.setBounds (bounds);
        window.addAndMakeVisible (content);
        window.addToDesktop (0);
        window.setVisible (true);
    }

    ~DesktopWindow() { window.removeAllChildren(); }

    juce::Component window;
};

// A picture scaled up by a whole factor without smoothing, so single pixels stay readable.
inline juce::Image enlarged (const juce::Image& image, int factor)
{
    juce::Image result (juce::Image::ARGB, image.getWidth() * factor, image.getHeight() * factor, true);
    juce::Graphics g (result);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImage (image, result.getBounds().toFloat());
    return result;
}

// The top pop-up menu window once at least that many menus are open.
inline juce::Component* openMenuWindow (int count = 1)
{
    auto& modal = *juce::ModalComponentManager::getInstance();
    pumpMessagesUntil ([&] { return modal.getNumModalComponents() >= count; });
    return modal.getModalComponent (0);
}

inline void closeMenus()
{
    juce::PopupMenu::dismissAllActiveMenus();
    pumpMessagesUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; });
}

// Writes a picture into the build's gallery folder (PLOVIX_GALLERY_DIR), replacing an older one.
inline bool writeGalleryPng (const juce::Image& image, const juce::String& name)
{
    const juce::File folder (PLOVIX_GALLERY_DIR);
    folder.createDirectory();
    const auto file = folder.getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

inline juce::Rectangle<int> mainDisplayArea()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
}
} // namespace plovix::test
