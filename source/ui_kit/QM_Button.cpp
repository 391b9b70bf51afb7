/*
 * Turns presses into on/off changes of one parameter that the host can record, and draws the
 * outcome. mouseDown begins a gesture and writes the new position, mouseUp ends it, and two flags
 * carry from one to the other which kind of press is under way. The on state is not kept here:
 * painting reads it from the parameter's value store. The attachment asks for a repaint when the
 * value changes, while the parameter's change messages also choose the glow.
 */
#include "ui_kit/QM_Button.h"

#include "parameters/MidiParam.h"
#include "parameters/ParameterLearners.h"
#include "ui_kit/LearnMenu.h"
#include "ui_kit/PanelDrawing.h"
#include "ui_kit/PointerState.h"
#include "ui_kit/ThemeColourId.h"

namespace
{
juce::Colour withAlphaTimes (juce::Colour c, float factor)
{
    // An alpha of 255 at factor 0.5 gives 128. The cap keeps a factor above 1 from wrapping round
    // in the cast to eight bits.
    return c.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt ((float) c.getAlpha() * factor)));
}
} // namespace

juce::Colour buttonInkColour (juce::Colour paramColour, juce::Colour iconFill, bool hasIcon, juce::Colour foreground,
                              bool lightTheme, bool lit, bool offStateTinted)
{
    // Alpha alone decides: only a fully transparent parameter colour gives way to the icon's fill
    // or the foreground.
    auto col = paramColour.getAlpha() != 0 ? paramColour : hasIcon ? iconFill : foreground;

    // Brightness is forced to the end of the scale opposite the theme: 0.5 becomes 0.25 in a light
    // theme and 0.75 in a dark one.
    col = lightTheme ? col.withBrightness (juce::jlimit (0.0f, 0.25f, col.getBrightness()))
                     : col.withBrightness (juce::jlimit (0.75f, 1.0f, col.getBrightness()));

    // The cap comes before the lit factor, so a strongly coloured name ends at saturation 0.5 when
    // lit and 0.125 when not, whereas an icon of saturation 0.8 ends at 1.0 and 0.4.
    if (! hasIcon && col.getSaturation() > 0.25f)
        col = col.withSaturation (0.25f);

    col = col.withSaturation (juce::jmin (1.0f, col.getSaturation() * (lit ? 2.0f : 0.5f)));

    // Comes last, so the fixed brightness of 0.8 replaces the theme's range chosen above.
    if (! lit && offStateTinted)
        col = col.withRotatedHue (0.1f).withBrightness (0.8f);

    return col;
}

QM_Button::QM_Button (MidiParam* p, ParameterLearners* learners)
    : param (p), learner (learners != nullptr && p != nullptr ? learners->find (*p) : nullptr)
{
    jassert (param != nullptr && param->getValueObject() != nullptr);

    juce::Component::setName (param->getName());
    applyLookColours();

    // The attachment is used only to hear of value changes; the mouse handlers write to the
    // parameter directly and make their own gestures.
    attachment = std::make_unique<juce::ParameterAttachment> (*param, [this] (float) { repaint(); });
    attachment->sendInitialUpdate();
    setRepaintsOnMouseActivity (true);
    param->addChangeListener (this);
    // Registering reports nothing about the present state, so a parameter already learning or
    // automated gets its glow from this direct call.
    changeListenerCallback (param);
}

QM_Button::~QM_Button()
{
    param->removeChangeListener (this);
    // The component holds a bare pointer to the glow, a member that is destroyed before the base
    // class, so it must let go of it first.
    setComponentEffect (nullptr);
    attachment.reset();
}

void QM_Button::setLook (const ParameterLook& look)
{
    ownLook = look;
    // The colours are copied into the component, so a new look shows there only once they are
    // applied again.
    applyLookColours();
    repaint();
}

const ParameterLook& QM_Button::getLook() const
{
    // A look set by setLook wins for good; otherwise the parameter's own is looked up on each
    // call. The reference to ownLook holds only until the next setLook.
    return ownLook ? *ownLook : parameterLookFor (param->getParameterID());
}

void QM_Button::applyLookColours()
{
    const auto colour = getLook().colour;
    setColour (juce::TextButton::buttonOnColourId, withAlphaTimes (colour, 0.5f));
    setColour (juce::TextButton::buttonColourId, colour);
    setColour (panelToneColourId, colour);
}

float QM_Button::position() const
{
    auto* store = param->getValueObject();
    if (store == nullptr)
        return 0.0f;
    const auto& full = param->getNormalisableRange();
    // The value is snapped before it is converted. In a linear range of 0 to 10 whose steps allow
    // it, 5 gives 0.5, which mouseDown counts as on and switches to 0.
    return full.convertTo0to1 (full.snapToLegalValue (store->getValue()));
}

bool QM_Button::isLit() const
{
    auto* store = param->getValueObject();
    return store != nullptr && store->getValue() > 0.0f;
}

bool QM_Button::isHeldDown() const
{
    return pressed || isDraggedOnByAnyPointer (*this);
}

//==============================================================================
void QM_Button::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    // Remembered until release: a menu press begins no gesture, so mouseUp must not end one.
    menuPress = e.mods.isPopupMenu();
    if (menuPress)
    {
        showLearnMenu();
        return;
    }

    pressed = true;
    auto* store = param->getValueObject();

    // Every switch is reported to the host inside the press's gesture, so automation records it.
    if (param->getMidiApplyMode() == MidiApplyMode::hold && (store == nullptr || store->getValue() == 0.0f))
    {
        // Hold mode starting from off: the matching 0 is written on release. If the value is
        // already on, hold mode takes the toggle below instead.
        param->beginGesture();
        param->setNormalisedValue (1.0f, true, 0.0);
        return;
    }

    // Only an exact 0 switches on.
    const auto p = position();
    param->beginGesture();
    param->setNormalisedValue (p == 0.0f ? 1.0f : 0.0f, true, 0.0);
    repaint();
}

void QM_Button::mouseUp (const juce::MouseEvent&)
{
    // Both flags are cleared as they are read. A release whose press was refused, as on a disabled
    // button, stops here too, so endGesture runs only after a beginGesture.
    if (std::exchange (menuPress, false) || ! std::exchange (pressed, false))
        return;

    if (param->getMidiApplyMode() == MidiApplyMode::hold)
    {
        // The 0 is written only if the value is still on, so a press that already switched it off
        // is not reported twice.
        if (auto* store = param->getValueObject(); store != nullptr && store->getValue() != 0.0f)
            param->setNormalisedValue (0.0f, true, 0.0);
    }

    // Comes after the write above, so that the release's change falls inside the same gesture as
    // the press.
    param->endGesture();
    repaint();
}

void QM_Button::showLearnMenu()
{
    if (learner == nullptr)
        return;

    // The button may be deleted while the menu is open; the safe pointer then turns null and the
    // choice is dropped.
    juce::Component::SafePointer<QM_Button> self (this);
    LearnMenu::addLearnItems (*learner).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this), [self] (int id)
    {
        if (self != nullptr)
            LearnMenu::handleMenuResult (*self->learner, id);
    });
}

//==============================================================================
void QM_Button::changeListenerCallback (juce::ChangeBroadcaster*)
{
    auto* store = param->getValueObject();
    if (store == nullptr)
        return;

    // Learning takes precedence over automation: the glow is orange when the learner already has
    // mappings and green when it has none.
    if (learner != nullptr && learner->isLearning())
    {
        glow.setGlowProperties (3.0f, juce::Colour (learner->hasMappings() ? 0xffffa500 : 0xff008000));
        setComponentEffect (&glow);
    }
    else if (param->isAutomated())
    {
        glow.setGlowProperties (3.0f, findColour (listOutlineColourId).interpolatedWith (juce::Colour (0xff0000ff), 0.5f));
        setComponentEffect (&glow);
    }
    else
    {
        // Nothing to show: the button is not drawn through the effect at all.
        glow.setGlowProperties (0.0f, juce::Colour (0xff0000ff));
        setComponentEffect (nullptr);
    }

    repaint();
}

void QM_Button::paint (juce::Graphics& g)
{
    auto* store = param->getValueObject();
    if (store == nullptr)
        return;

    updateColours();
    const bool lit = isLit();

    const auto& look = getLook();
    juce::DrawablePath icon;
    const auto& face = look.icon;
    icon.setPath (face.path);
    icon.setFill (face.fill);
    icon.setStrokeFill (face.strokeFill);
    icon.setStrokeType (juce::PathStrokeType (1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));

    // The button looks pressed only while the pointer is still over it; dragging off shows it
    // released, though the gesture runs on until mouseUp.
    const bool highlighted = isMouseOverOrDragging (true), down = isHeldDown() && isMouseOver (true);
    // Only zero or not matters here: an empty path has no length, and the button then shows its
    // name.
    const auto length = face.path.getLength (juce::AffineTransform(), 0.6f);
    const bool hasIcon = length != 0.0f;

    const auto col = buttonInkColour (look.colour, face.fill, hasIcon, findColour (foregroundColourId), isLightTheme(),
                                      lit, param->offStateTinted);
    // A name (no icon) reads on its face: the two give way to each other as far as it needs.
    const juce::Colour nameInk (col.getHue(), col.getSaturation(), findColour (foregroundColourId).getBrightness(), col.getFloatAlpha());
    const auto readable = readableButtonFace (*this, nameInk, highlighted, down, lit);
    // The adjusted face is meant for a name on an enabled button; icons and disabled buttons take
    // the plain face for their state.
    if (! hasIcon && isEnabled())
        drawButtonFace (g, *this, readable.face);
    else
        drawButtonFace (g, *this, highlighted, down, lit);

    const auto w = getWidth(), h = getHeight();
    // A fifth of the shorter side: 60 by 20 gives 4, leaving the icon 52 by 12. A name gets half
    // that margin, so 56 by 16.
    const auto inset = juce::jmin (h / 5, w / 5);

    if (hasIcon)
    {
        // The icon's own colours were taken in the palette it was copied in, which may have been a
        // dark one: on a light theme's pale face only the dark ink reads.
        const bool light = isLightTheme();
        icon.setFill (light ? col : col.interpolatedWith (face.fill, 0.5f));
        icon.setStrokeFill ((light ? col : col.interpolatedWith (face.strokeFill, 0.5f)).withAlpha ((juce::uint8) 76));
        icon.drawWithin (g, juce::Rectangle<int> (inset, inset, w - 2 * inset, h - 2 * inset).toFloat(),
                         juce::RectanglePlacement::centred, 1.0f);
    }
    else if (w >= 10 && h >= 10)
    {
        // A disabled button's face was not adjusted to its name, so the name keeps the unadjusted
        // ink as well.
        g.setColour (isEnabled() ? readable.ink : nameInk);
        g.setFont (juce::Font (10.0f));
        g.drawFittedText (param->getName(), inset / 2, inset / 2, w - inset, h - inset, juce::Justification::centred, 1);
    }
}
