// Writes the pictures of the preset controls into the build's "gallery" folder: the top bar with
// the preset menu open beside one of its pack sub-menus, and the favourites strip with three
// favourites, the loaded one highlighted.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "editor/EditorTestSupport.h"
#include "editor/PresetQuickLaunch.h"
#include "plugin/PlovixPlugin.h"
#include "presets/PresetTestSupport.h"
#include "support/DisplayCheck.h"
#include "ui_kit/PresetsComboBox.h"
#include "support/TestServices.h"

using namespace plovix::test;

namespace
{
// A product with two packs, loose presets and store prices: free and owned rows are green.
void writeLibrary()
{
    for (auto name : { "Core/Slow Sweep.fx", "Core/Wah Pulse.fx", "Core/Deep Throb.fx", "Drums/Gated Hats.fx",
                       "Drums/Kick Pump.fx", "My Wobble.fx", "Vocal Air.fx" })
        writePreset (name, 1.0f);
}

void setPrices (InternalPlugin& p)
{
    for (auto [name, price, owned] : { std::tuple { "Slow Sweep", 0, false }, std::tuple { "Wah Pulse", 3, true },
                                       std::tuple { "Deep Throb", 3, false } })
    {
        auto entry = p.getPresetSession().getCatalogue().getOrAddPresetEntry (name);
        entry.setProperty ("price", price, nullptr);
        entry.setProperty ("owned", owned, nullptr);
    }
}
} // namespace

TEST (Gallery, ThePresetMenuAndTheFavouritesStrip)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    GlobalScaleGuard scale;
    writeLibrary();
    PlovixPlugin p { plovix::test::sharedServices() };
    p.setMainProcessor (true);
    p.getBuiltIns().getEnabled().setRealValue (1.0f);
    loadAndWait (p, "Wah Pulse");
    setPrices (p);
    for (auto [i, name] : { std::pair { 0, "Slow Sweep" }, std::pair { 1, "Wah Pulse" }, std::pair { 2, "Gated Hats" } })
        p.getPresetFavourites().setFavourite (i, name);

    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
    auto& layout = dynamic_cast<AP_Editor&> (*editor).getLayout();
    editor->setTopLeftPosition (mainDisplayArea().getCentre() - editor->getLocalBounds().getCentre());
    editor->addToDesktop (0);
    editor->setVisible (true);
    auto& selector = layout.getPresetSelector();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return selector.getDisplayText() == "Wah Pulse"; }));
    // The preset list arrives from the searcher's thread and rebuilds the menu.
    ASSERT_TRUE (waitUntilIdle (p));
    ASSERT_TRUE (deliverPostedMessages());

    // The menu opened by a click on the field, and the first pack's rows placed beside it at
    // that pack's row, as they show when the pointer rests there.
    selector.mouseDown (mouseAt (selector, { 10.0f, 9.0f }));
    auto* menuWindow = openMenuWindow();
    ASSERT_NE (menuWindow, nullptr);
    const auto menuAt = menuWindow->getScreenPosition() - editor->getScreenPosition();
    const auto menuPicture = menuWindow->createComponentSnapshot (menuWindow->getLocalBounds());
    closeMenus();

    juce::PopupMenu::MenuItemIterator it (selector.getMenu());
    ASSERT_TRUE (it.next());
    ASSERT_NE (it.getItem().subMenu, nullptr);
    it.getItem().subMenu->showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ 200, 200, 1, 1 }).withStandardItemHeight (18));
    auto* subWindow = openMenuWindow();
    ASSERT_NE (subWindow, nullptr);
    const auto subPicture = subWindow->createComponentSnapshot (subWindow->getLocalBounds());
    closeMenus();

    const auto width = juce::jmax (editor->getWidth(), menuAt.x + menuPicture.getWidth() + subPicture.getWidth() + 8);
    auto picture = snapshot (*editor).getClippedImage ({ 0, 0, editor->getWidth(), menuAt.y + menuPicture.getHeight() + 8 });
    juce::Image canvas (juce::Image::ARGB, width, picture.getHeight(), true);
    {
        juce::Graphics g (canvas);
        g.fillAll (layout.findColour (baseBackgroundColourId));
        g.drawImageAt (picture, 0, 0);
        g.drawImageAt (menuPicture, menuAt.x, menuAt.y);
        g.drawImageAt (subPicture, menuAt.x + menuPicture.getWidth() - 4, menuAt.y);
    }
    EXPECT_TRUE (writeGalleryPng (enlarged (canvas, 2), "preset-menu.png"));

    layout.getFavouritesButton().setToggleState (true, juce::sendNotificationSync);
    ASSERT_TRUE (layout.getQuickLaunch().isVisible());
    const auto strip = snapshot (*editor).getClippedImage ({ 0, 0, editor->getWidth(), layout.getQuickLaunch().getBottom() + 4 });
    EXPECT_TRUE (writeGalleryPng (enlarged (strip, 2), "preset-favourites.png"));
}
