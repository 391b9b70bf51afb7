/*
 * Derives a theme's palette from one seed colour and hands it to JUCE's widgets, shares the
 * embedded typefaces between instances and installs the look-and-feel as the default.
 * setColourScheme works out the tone members first, then publishes them under the program's colour
 * ids, rebuilds the icons and lets applyStandardColours map the tones onto JUCE's ids. That order
 * matters, since the later steps read what the earlier ones stored. The typefaces are guarded by a
 * lock of their own because instances may be built on different threads.
 */
#include "ui_kit/StyleSheet.h"

#include "ui_kit/EmbeddedResources.h"
#include "ui_kit/ReadableColours.h"

#include <atomic>
#include <thread>

namespace
{
// The typeface pair is shared through a weak reference under a spin lock: the first StyleSheet may
// be built on a host's thread while the message thread builds another.
std::atomic<int> typefaceLock { 0 };
// Weak, so that this global does not keep the faces alive once the last holder has let go. Read
// and written only while typefaceLock is held.
std::weak_ptr<const StyleSheet::Typefaces> sharedTypefaces;

// Null when the resource is missing; getTypefaceForFont then falls back to JUCE's choice.
juce::Typeface::Ptr loadTypeface (const char* fileName)
{
    const auto resource = getEmbeddedResource (fileName);
    if (! resource.exists())
        return nullptr;
    return juce::Typeface::createSystemTypefaceFor (resource.data, (size_t) resource.size);
}
} // namespace

// The faces are loaded with the lock still held, so two threads arriving together cannot each
// create a pair: the second waits and finds the first one's.
std::shared_ptr<const StyleSheet::Typefaces> StyleSheet::obtainTypefaces()
{
    int attempts = 0;
    // A failed exchange writes the current value into expected, so it is put back to 0 before the
    // next try; otherwise the exchange would succeed against a lock that is already taken. After
    // 20 failures the thread yields, because the holder may be busy loading fonts.
    for (int expected = 0; ! typefaceLock.compare_exchange_weak (expected, 1, std::memory_order_acquire); expected = 0)
        if (++attempts > 20)
            std::this_thread::yield();

    // Null both before the first load and after the last holder has gone; either way a new pair is
    // made.
    auto pair = sharedTypefaces.lock();
    if (pair == nullptr)
    {
        auto created = std::make_shared<Typefaces>();
        created->regular = loadTypeface ("Poppins-SemiBold.ttf");
        created->italic = loadTypeface ("Poppins-SemiBoldItalic.ttf");
        pair = created;
        sharedTypefaces = pair;
    }

    // Release pairs with the acquire above, so the next holder sees the finished pair.
    typefaceLock.store (0, std::memory_order_release);
    return pair;
}

// Sky blue's hue and saturation at brightness 0.1, which is below 0.5 and therefore gives a dark
// theme.
juce::Colour StyleSheet::defaultSeedColour()
{
    const juce::Colour skyBlue (0xff87ceeb);
    return juce::Colour::fromHSV (skyBlue.getHue(), skyBlue.getSaturation(), 0.1f, 1.0f);
}

//==============================================================================
StyleSheet::StyleSheet()
    : typefaces (obtainTypefaces())
{
    // Gives each IconId a slot, so that an id can be used directly as an index into the array.
    for (int i = 0; i < IconId::count; ++i)
        icons.add (new juce::DrawablePath());

    // The saturation of 1 is stored as it is but tints with the upper limit of 0.25 at most.
    setColourScheme (defaultSeedColour(), 1.0f, 0.0f);
    applyStandardColours();

    if (typefaces->regular != nullptr)
        setDefaultSansSerifTypeface (typefaces->regular);
}

StyleSheet::~StyleSheet()
{
    // Letting go of the pair here expires the shared weak pointer if no one else holds it, and a
    // later StyleSheet loads the faces again.
    addIcon.reset();
    icons.clear();
    typefaces.reset();
}

juce::Typeface::Ptr StyleSheet::getTypefaceForFont (const juce::Font& font)
{
    // Every font comes out in one of the two embedded faces, whatever family or weight it names.
    auto face = font.isItalic() ? typefaces->italic : typefaces->regular;
    // Either face can be null on its own, so an absent italic does not affect upright text.
    return face != nullptr ? face : juce::LookAndFeel_V4::getTypefaceForFont (font);
}

//==============================================================================
void StyleSheet::setColourScheme (juce::Colour seed, float newSaturation, float newContrast)
{
    // Stored unclamped, so the caller's own setting can be read back; only the local f below is
    // limited.
    saturation = newSaturation;
    contrast = newContrast;

    // The same 0.5 threshold is used in applyStandardColours; the two must agree, or text and
    // grounds would be chosen for opposite themes.
    const bool light = seed.getBrightness() >= 0.5f;
    // The upper limit of 0.7 leaves room for the tones built on top of it: raisedTone reaches 0.8
    // and faceTone exactly 1.0. baseTone keeps the seed's own brightness.
    const float hB = juce::jlimit (0.1f, 0.7f, seed.getBrightness());

    seedColour = seed;
    setColour (seedColourId, seed);

    const float f = juce::jlimit (0.05f, 0.25f, saturation);
    setColour (lightThemeTestColourId, seed.withSaturation (f));

    // Brighter seeds get less tint: 0.23 at hB 0.1 but 0.11 at hB 0.7, and never more than f.
    const float l = juce::jmin ((float) (0.25 - 0.2 * (double) hB), f);
    baseTone = seed.withSaturation (l);
    // Deep means darker only in a dark theme, at a quarter of the brightness; in a light theme
    // this tone is a little paler than baseTone.
    deepTone = baseTone.withMultipliedBrightness (light ? 1.1f : 0.25f);
    raisedTone = seed.withBrightness (hB + 0.1f).withSaturation (l);
    faceTone = seed.withBrightness (hB + 0.3f).withSaturation (l);

    // Dark themes get a near-white foreground, light themes a near-black one.
    const float v = light ? juce::jlimit (0.0f, 0.5f, hB - 0.66f) : juce::jlimit (0.7f, 1.0f, hB + 0.7f);
    // For light themes v is at most 0.04, as hB stops at 0.7. For dark ones it runs from 0.8 at hB
    // 0.1 to 1.0 from hB 0.3 on. The outline scales the seed's saturation instead of replacing it,
    // so a grey seed keeps a grey outline.
    outlineTone = seed.withBrightness (v).withMultipliedSaturation (l * 1.1f);
    foregroundTone = seed.withBrightness (v).withSaturation (light ? 0.05f : 0.07f);

    // Starts from the opposite hue, sets a medium brightness and goes halfway to gold, so accents
    // stay warm for any seed. Contrast enters the palette only here: 0 leaves the saturation at l,
    // and large values stop at 1.
    accentTone = faceTone.withRotatedHue (0.5f)
                     .withSaturation (juce::jlimit (0.0f, 1.0f, l + contrast))
                     .withBrightness (0.5f)
                     .interpolatedWith (juce::Colour (0xffffd700), 0.5f);

    setColour (baseBackgroundColourId, baseTone);
    setColour (backgroundVariantColourId, deepTone);
    setColour (panelBackgroundColourId, raisedTone);
    setColour (panelToneColourId, faceTone);
    setColour (listOutlineColourId, outlineTone);
    setColour (foregroundColourId, foregroundTone);
    setColour (translucentForegroundColourId, foregroundTone.withAlpha ((juce::uint8) 0xcc));
    setColour (accentColourId, accentTone);
    // Half and three quarters of the way from the foreground to the accent, for two strengths of
    // emphasis.
    setColour (foregroundAccentColourId, foregroundTone.interpolatedWith (accentTone, 0.5f));
    setColour (strongForegroundAccentColourId, foregroundTone.interpolatedWith (accentTone, 0.75f));
    setColour (dimForegroundColourId, foregroundTone.withBrightness (0.75f));

    // The fixed colours ignore the seed and look the same in every theme; the hyperlink colour
    // among them moves 30 percent towards the foreground.
    setColour (fixedWhiteColourId, juce::Colour (0xffffffff));
    setColour (hyperlinkColourId, juce::Colour (0xffaaaaee).interpolatedWith (foregroundTone, 0.3f));
    setColour (fixedRedColourId, juce::Colour (0xffff0000));
    setColour (fixedOrangeRedColourId, juce::Colour (0xffff4500));
    setColour (fixedGreenColourId, juce::Colour (0xff008000));
    setColour (fixedBlueColourId, juce::Colour (0xff0000ff));
    setColour (fixedGreyColourId, juce::Colour (0xff808080));
    setColour (fixedYellowColourId, juce::Colour (0xffffff00));
    setColour (fixedLightBlueColourId, juce::Colour (0xffadd8e6));

    setColour (accentVariantColourId, light ? accentTone.withMultipliedBrightness (1.5f).withSaturation (0.2f)
                                            : accentTone.withMultipliedBrightness (0.33f).withSaturation (0.6f));
    // Moves away from the theme's ground, towards black on light and white on dark.
    setColour (paleAccentColourId, accentTone.interpolatedWith (light ? juce::Colour (0xff000000)
                                                                      : juce::Colour (0xffffffff), 0.55f));
    setColour (darkPanelColourId, raisedTone.darker());

    // Both calls need the new tones, and the second also looks up the hyperlink colour set above,
    // so neither can move up.
    createIcons();
    applyStandardColours();
}

// Reads the tone members and the hyperlink colour, so it gives a sensible result only after
// setColourScheme has run. Widget colours set here by hand are overwritten at the next theme
// change.
void StyleSheet::applyStandardColours()
{
    const auto transparent = juce::Colour (0x00000000);
    // The cast selects the 0 to 255 overload of withAlpha; the float one expects 0 to 1.
    const auto alpha = [] (juce::Colour c, int a) { return c.withAlpha ((juce::uint8) a); };

    // Text that a dark theme lifts towards white would vanish on a light theme's pale grounds:
    // there it goes towards black, and highlighted menu text takes the pale background tone.
    const bool light = seedColour.getBrightness() >= 0.5f;
    const auto softText = foregroundTone.withBrightness (light ? 0.2f : 0.8f);
    const auto headerText = light ? foregroundTone.darker() : foregroundTone.brighter();
    const auto highlightedMenuText = light ? baseTone : foregroundTone.brighter();

    setColour (juce::ResizableWindow::backgroundColourId, faceTone);
    setColour (juce::DocumentWindow::textColourId, foregroundTone);

    setColour (juce::AlertWindow::backgroundColourId, baseTone);
    setColour (juce::AlertWindow::textColourId, foregroundTone);
    setColour (juce::AlertWindow::outlineColourId, faceTone);
    setColour (juce::ProgressBar::backgroundColourId, baseTone);
    setColour (juce::CaretComponent::caretColourId, foregroundTone);

    setColour (juce::TextEditor::backgroundColourId, baseTone);
    setColour (juce::TextEditor::textColourId, foregroundTone);
    setColour (juce::TextEditor::highlightColourId, alpha (foregroundTone, 0x66));
    setColour (juce::TextEditor::highlightedTextColourId, foregroundTone);
    setColour (juce::TextEditor::outlineColourId, faceTone);
    setColour (juce::TextEditor::focusedOutlineColourId, outlineTone);

    setColour (juce::ListBox::backgroundColourId, deepTone);
    setColour (juce::ListBox::outlineColourId, outlineTone);
    setColour (juce::ListBox::textColourId, foregroundTone);

    setColour (juce::FileChooserDialogBox::titleTextColourId, foregroundTone);
    setColour (juce::FileSearchPathListComponent::backgroundColourId, faceTone);

    setColour (juce::TreeView::backgroundColourId, raisedTone);
    setColour (juce::TreeView::selectedItemBackgroundColourId, faceTone);
    // Alternate rows differ only by a small turn of the hue in opposite directions, so neither
    // looks raised.
    setColour (juce::TreeView::oddItemsColourId, raisedTone.withRotatedHue (0.02f));
    setColour (juce::TreeView::evenItemsColourId, raisedTone.withRotatedHue (-0.02f));
    setColour (juce::DirectoryContentsDisplayComponent::highlightColourId, raisedTone);
    setColour (juce::DirectoryContentsDisplayComponent::textColourId, softText);

    setColour (juce::ScrollBar::backgroundColourId, transparent);
    setColour (juce::ScrollBar::thumbColourId, faceTone);
    setColour (juce::ScrollBar::trackColourId, transparent);

    setColour (juce::ComboBox::textColourId, softText);
    setColour (juce::ComboBox::backgroundColourId, deepTone);
    setColour (juce::ComboBox::outlineColourId, outlineTone);
    setColour (juce::ComboBox::buttonColourId, outlineTone);
    setColour (juce::ComboBox::arrowColourId, faceTone);

    setColour (juce::TabbedComponent::backgroundColourId, transparent);
    setColour (juce::TabbedComponent::outlineColourId, transparent);
    setColour (juce::TabbedButtonBar::tabOutlineColourId, raisedTone);
    setColour (juce::TabbedButtonBar::tabTextColourId, foregroundTone);
    setColour (juce::TabbedButtonBar::frontOutlineColourId, raisedTone.withMultipliedBrightness (1.3f));
    setColour (juce::TabbedButtonBar::frontTextColourId, accentTone);

    setColour (juce::Label::backgroundColourId, baseTone);
    setColour (juce::Label::textColourId, foregroundTone);
    setColour (juce::Label::outlineColourId, transparent);

    setColour (juce::PopupMenu::textColourId, foregroundTone);
    setColour (juce::PopupMenu::headerTextColourId, headerText);
    // Transparent, which is why the highlight further down is worked out over raisedTone and not
    // over this id.
    setColour (juce::PopupMenu::backgroundColourId, transparent);
    setColour (juce::PopupMenu::highlightedTextColourId, highlightedMenuText);
    // The half-tone outline over the menu's ground, deepened as far as the row's text needs.
    setColour (juce::PopupMenu::highlightedBackgroundColourId,
               ReadableColours::groundUnder (highlightedMenuText, raisedTone.overlaidWith (alpha (outlineTone, 0x80))));

    // Thumb and track have set brightnesses, so their difference stays the same whatever the seed.
    setColour (juce::Slider::thumbColourId, baseTone.withBrightness (0.8f));
    setColour (juce::Slider::trackColourId, baseTone.withBrightness (0.66f));
    setColour (juce::Slider::rotarySliderFillColourId, raisedTone.brighter());
    setColour (juce::Slider::rotarySliderOutlineColourId, raisedTone.brighter());
    setColour (juce::Slider::textBoxTextColourId, alpha (foregroundTone.darker(), 0xd9));
    setColour (juce::Slider::textBoxBackgroundColourId, alpha (baseTone.darker(), 0xd9));
    setColour (juce::Slider::textBoxHighlightColourId, alpha (foregroundTone.darker(), 0xd9));
    setColour (juce::Slider::textBoxOutlineColourId, alpha (faceTone.darker(), 0xd9));

    // The pressed-in state has twice the opacity of the normal one, 168 against 84 of 255, so what
    // lies behind shows through both.
    setColour (juce::TextButton::buttonColourId, alpha (faceTone, 0x54));
    setColour (juce::TextButton::buttonOnColourId, alpha (faceTone, 0xa8));
    setColour (juce::TextButton::textColourOffId, foregroundTone);
    setColour (juce::TextButton::textColourOnId, foregroundTone);

    // Brightness is set outright for both kinds of key, so white keys stay paler than black ones
    // in light and dark themes alike.
    setColour (juce::MidiKeyboardComponent::whiteNoteColourId, faceTone.withBrightness (0.75f));
    setColour (juce::MidiKeyboardComponent::blackNoteColourId, faceTone.withBrightness (0.1f));
    setColour (juce::MidiKeyboardComponent::keySeparatorLineColourId, alpha (deepTone, 0x80));
    setColour (juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId, alpha (accentTone, 0xa8));
    setColour (juce::MidiKeyboardComponent::keyDownOverlayColourId, accentTone);
    setColour (juce::MidiKeyboardComponent::shadowColourId, alpha (deepTone, 0x80));
    setColour (juce::KeyboardComponentBase::upDownButtonBackgroundColourId, raisedTone);
    setColour (juce::KeyboardComponentBase::upDownButtonArrowColourId, foregroundTone);

    setColour (juce::TooltipWindow::backgroundColourId, baseTone);
    setColour (juce::TooltipWindow::textColourId, foregroundTone);
    setColour (juce::TooltipWindow::outlineColourId, foregroundTone);
    // Fetched by id because the hyperlink colour has no tone member.
    setColour (juce::HyperlinkButton::textColourId, findColour (hyperlinkColourId));
}

//==============================================================================
void makeStyleSheetTheDefault()
{
    // Asks for the manager without creating one as a side effect. Holding the message manager's
    // lock is enough to set the default at once; otherwise the StyleSheet is also constructed
    // inside the posted call, not on the calling thread.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm != nullptr && mm->currentThreadHasLockedMessageManager())
        juce::LookAndFeel::setDefaultLookAndFeel (new StyleSheet());
    else
        juce::MessageManager::callAsync ([] { juce::LookAndFeel::setDefaultLookAndFeel (new StyleSheet()); });
}

// The change may still be pending when this returns off the message thread, so code that casts the
// default to StyleSheet has to cope with null.
void ensureStyleSheet()
{
    if (dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel()) == nullptr)
        makeStyleSheetTheDefault();
}
