/*
 * Turns icon numbers into vector paths with colours and loads them into the style sheet's
 * drawables. A number is first looked up as the name of an embedded SVG, whose shapes are merged
 * into one path and cached for the life of the process; the other icons are built from coordinates
 * in code. Colours and stroke widths are chosen separately from the foreground tone, so one path
 * can serve several looks. createIcons joins the two halves, and needs the foreground tone to be
 * set and the icon drawables to exist before it runs.
 */
#include "ui_kit/StyleSheet.h"

#include "ui_kit/EmbeddedResources.h"

#include <map>

// Icons are drawn on a 24-unit grid with round 2-unit strokes, so the fetched line icons and the
// ones drawn here read as one set at 16–24 px.
namespace
{
using juce::Colour;
using juce::Path;

constexpr float pi = juce::MathConstants<float>::pi;

//==============================================================================
// The embedded line-icon drawings, turned into paths once per process.
float attribute (const juce::XmlElement& e, const char* name, float fallback = 0.0f)
{
    return e.hasAttribute (name) ? (float) e.getDoubleAttribute (name) : fallback;
}

// Reads an SVG point list, where commas and white space both separate numbers: "2,3 4,5" becomes a
// line from (2, 3) to (4, 5). A leftover number without a partner is ignored.
void addPoints (Path& path, const juce::String& text, bool close)
{
    auto numbers = juce::StringArray::fromTokens (text.replaceCharacter (',', ' '), " \t\r\n", {});
    // A separator pair such as a comma followed by a space leaves an empty token, which would
    // shift x and y against each other if it stayed.
    numbers.removeEmptyStrings();
    for (int i = 0; i + 1 < numbers.size(); i += 2)
    {
        const juce::Point<float> p (numbers[i].getFloatValue(), numbers[i + 1].getFloatValue());
        if (i == 0)
            path.startNewSubPath (p);
        else
            path.lineTo (p);
    }
    if (close)
        path.closeSubPath();
}

// Collects the supported shapes into one path in document order and descends into groups. Colours,
// stroke widths and transforms in the SVG are not read, so a drawing must hold its final
// coordinates, and its look comes from lookFor.
void addShapes (Path& path, const juce::XmlElement& parent)
{
    for (auto* e : parent.getChildIterator())
    {
        const auto tag = e->getTagName();
        if (tag == "path")
            path.addPath (juce::Drawable::parseSVGPath (e->getStringAttribute ("d")));
        else if (tag == "circle")
        {
            const auto r = attribute (*e, "r");
            // SVG gives a centre and radius while addEllipse takes a bounding box: centre 12, 12
            // with radius 10 becomes a corner at 2, 2 and a size of 20.
            path.addEllipse (attribute (*e, "cx") - r, attribute (*e, "cy") - r, 2.0f * r, 2.0f * r);
        }
        else if (tag == "ellipse")
        {
            const auto rx = attribute (*e, "rx"), ry = attribute (*e, "ry");
            path.addEllipse (attribute (*e, "cx") - rx, attribute (*e, "cy") - ry, 2.0f * rx, 2.0f * ry);
        }
        else if (tag == "rect")
        {
            // As in SVG, one missing corner radius takes the value of the other. With only ry = 2
            // present both become 2, and with neither both are 0, giving square corners.
            const auto rx = attribute (*e, "rx", attribute (*e, "ry"));
            const auto ry = attribute (*e, "ry", rx);
            path.addRoundedRectangle (attribute (*e, "x"), attribute (*e, "y"), attribute (*e, "width"),
                                      attribute (*e, "height"), rx, ry);
        }
        else if (tag == "line")
        {
            path.startNewSubPath (attribute (*e, "x1"), attribute (*e, "y1"));
            path.lineTo (attribute (*e, "x2"), attribute (*e, "y2"));
        }
        else if (tag == "polyline" || tag == "polygon")
            addPoints (path, e->getStringAttribute ("points"), tag == "polygon");
        else if (tag == "g")
            addShapes (path, *e);
    }
}

// A missing resource or XML that does not parse gives an empty path rather than an error, so such
// an icon simply draws nothing.
Path parseLineIcon (const juce::String& name)
{
    Path path;
    const auto resource = getEmbeddedResource (name + ".svg");
    if (resource.exists())
        if (auto svg = juce::parseXML (juce::String::createStringFromData (resource.data, resource.size)))
            addShapes (path, *svg);
    return path;
}

// Maps an icon number to the base name of its embedded SVG. A null result is how createIconPath
// learns that the icon is drawn in code, so a new SVG icon needs an entry here and a code-drawn
// one must not have one.
const char* lineIconName (int number)
{
    switch (number)
    {
        case IconId::settings:      return "settings";
        case IconId::play:          return "play";
        case IconId::stop:          return "square";
        case IconId::pause:         return "pause";
        case IconId::record:        return "circle-dot";
        case IconId::loop:          return "repeat";
        case IconId::metronome:     return "metronome";
        case IconId::tapTempo:      return "timer";
        case IconId::undo:          return "undo-2";
        case IconId::redo:          return "redo-2";
        case IconId::copy:          return "copy";
        case IconId::paste:         return "clipboard-paste";
        case IconId::remove:        return "trash-2";
        case IconId::folder:        return "folder";
        case IconId::folderOpen:    return "folder-open";
        case IconId::download:      return "download";
        case IconId::save:          return "save";
        case IconId::upload:        return "upload";
        case IconId::presetFile:    return "file-music";
        case IconId::favourite:     return "star";
        case IconId::like:          return "heart";
        case IconId::info:          return "info";
        case IconId::help:          return "circle-help";
        case IconId::warning:       return "triangle-alert";
        case IconId::close:         return "x";
        case IconId::check:         return "check";
        case IconId::plus:          return "plus";
        case IconId::minus:         return "minus";
        case IconId::refresh:       return "refresh-cw";
        case IconId::invert:        return "arrow-down-up";
        case IconId::lock:          return "lock";
        case IconId::unlock:        return "lock-open";
        case IconId::link:          return "link";
        case IconId::unlink:        return "unlink";
        // Both states use the same drawing; lookFor tells them apart by colour.
        case IconId::explore:
        case IconId::exploreHover:  return "eye";
        case IconId::menu:          return "menu";
        case IconId::pack:          return "package";
        case IconId::tag:           return "tag";
        case IconId::share:         return "share-2";
        case IconId::mail:          return "mail";
        case IconId::news:          return "newspaper";
        case IconId::logIn:         return "log-in";
        case IconId::logOut:        return "log-out";
        case IconId::key:           return "key-round";
        case IconId::online:        return "globe";
        case IconId::keyboard:      return "piano";
        case IconId::quantisation:  return "magnet";
        case IconId::add:           return "circle-plus";
        case IconId::controls:      return "sliders-horizontal";
        case IconId::monitor:       return "headphones";
        case IconId::volume:        return "volume-2";
        case IconId::browse:        return "library";
        case IconId::cloudUpload:   return "cloud-upload";
        case IconId::cloudDownload: return "cloud-download";
        case IconId::users:         return "users";
        case IconId::profile:       return "circle-user";
        case IconId::gift:          return "gift";
        case IconId::admin:         return "shield-check";
        case IconId::audioMidi:     return "cable";
        case IconId::cpu:           return "cpu";
        case IconId::expand:        return "maximize-2";
        case IconId::openWindow:    return "external-link";
        default:                    return nullptr;
    }
}

// Parsed once, for every numbered line icon and the drawings the solid icons are made from.
const Path& lineIcon (const char* name)
{
    // The first call parses the whole set, and C++ runs the initialiser of a function-local static
    // only once, even with several threads. Later calls only search the map, so an icon can be
    // requested again without touching the XML.
    static const auto parsed = []
    {
        std::map<juce::String, Path> all;
        for (int number = 0; number < IconId::count; ++number)
            if (auto* iconName = lineIconName (number))
                all[iconName] = parseLineIcon (iconName);
        // These two drawings have no entry in lineIconName because they are never used as plain
        // lines. createIconPath asks for them by name to build solid icons, and without this loop
        // it would get empty paths.
        for (auto iconName : { "power", "radio" })
            all[iconName] = parseLineIcon (iconName);
        return all;
    }();

    // The function returns a reference, so the fallback for an unknown name has to outlive the
    // call.
    static const Path none;
    const auto found = parsed.find (name);
    return found != parsed.end() ? found->second : none;
}

//==============================================================================
// A line drawing turned into a solid outline, for controls that fill their icon.
Path solidOutline (const Path& lines)
{
    Path outline;
    juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath (outline, lines);
    return outline;
}

Path previewTriangle()
{
    Path p;
    p.addTriangle (6.0f, 4.0f, 6.0f, 20.0f, 19.0f, 12.0f);
    return p;
}

Path desktopSquares()
{
    Path p;
    p.addRectangle (0.0f, 0.0f, 20.0f, 20.0f);
    p.addRectangle (5.0f, 5.0f, 10.0f, 10.0f);
    return p;
}

// The handle starts at 0.8 of the diameter on both axes. The circle crosses its diagonal at about
// 0.85, so the handle begins just inside the ring and leaves no gap. With diameter 14 it runs from
// 11.2 to handleEnd.
Path magnifier (float diameter, float handleEnd)
{
    Path p;
    p.addEllipse (0.0f, 0.0f, diameter, diameter);
    const auto handleStart = diameter * 0.8f;
    p.startNewSubPath (handleStart, handleStart);
    p.lineTo (handleEnd, handleEnd);
    return p;
}

// A round socket with five pins on its lower half and the key notch on top.
Path midiSocket()
{
    Path p;
    p.addEllipse (2.5f, 2.5f, 19.0f, 19.0f);
    p.startNewSubPath (12.0f, 2.5f);
    p.lineTo (12.0f, 5.5f);
    for (int i = 0; i < 5; ++i)
    {
        // Steps of 45 degrees go from 0 to 180, and y grows downwards, so the pins fall on the
        // lower half: the first at (17.5, 12), the third at (12, 17.5).
        const auto angle = (float) i * pi / 4.0f;
        const auto x = 12.0f + 5.5f * std::cos (angle), y = 12.0f + 5.5f * std::sin (angle);
        p.addEllipse (x - 0.5f, y - 0.5f, 1.0f, 1.0f);
    }
    return p;
}

Path shoppingBag()
{
    Path p;
    p.addRoundedRectangle (2.0f, 12.0f, 20.0f, 11.0f, 2.0f);
    // JUCE measures arc angles clockwise from the top, so this is the upper half circle from (8,
    // 12) over (12, 8) to (16, 12). It starts a new sub-path, so no line joins it to the bag.
    p.addCentredArc (12.0f, 12.0f, 4.0f, 4.0f, 0.0f, -pi / 2.0f, pi / 2.0f, true);
    return p;
}

Path dollarGlyph()
{
    juce::Font font (25.0f);
    // When there is no regular typeface, the default font set above draws the sign, so the icon
    // does not depend on the embedded one.
    if (auto pair = StyleSheet::obtainTypefaces(); pair->regular != nullptr)
        font = juce::Font (pair->regular).withHeight (25.0f);
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, "$", 0.0f, 0.0f);
    Path p;
    // The glyph becomes an ordinary closed outline, which is why lookFor gives this icon a fill
    // and no stroke.
    glyphs.createPath (p);
    return p;
}

Path checkMark()
{
    Path p;
    p.startNewSubPath (0.0f, 5.0f);
    p.lineTo (5.0f, 10.0f);
    p.lineTo (10.0f, 0.0f);
    return p;
}

// Three arcs closed along the bottom: a cloud.
Path threeArcs()
{
    Path p;
    p.startNewSubPath (7.0f, 19.0f);
    // Each arc begins where the one before it ended: the left one goes from (7, 19) to (7, 11),
    // the middle one over the top to (17, 11), and the right one down to (17, 19). Moving one
    // centre or radius means adjusting its neighbours, or straight joining lines appear.
    p.addCentredArc (7.0f, 15.0f, 4.0f, 4.0f, 0.0f, pi, 2.0f * pi);
    p.addCentredArc (12.0f, 11.0f, 5.0f, 5.0f, 0.0f, -pi / 2.0f, pi / 2.0f);
    p.addCentredArc (17.0f, 15.0f, 4.0f, 4.0f, 0.0f, 0.0f, pi);
    p.closeSubPath();
    return p;
}

// The shape is new on each call, so this icon changes whenever createIcons runs again.
Path randomWave()
{
    auto& random = juce::Random::getSystemRandom();
    Path p;
    p.startNewSubPath (0.0f, 0.0f);
    for (int j = 0; j < 40; ++j)
        p.lineTo ((float) j, random.nextFloat() * 200.0f - 100.0f);
    p.lineTo (41.0f, 0.0f);
    // Width and height are stretched independently, so whatever the random values are, the wave
    // fills 200 by 100. That canvas is far larger than the 24-unit grid, and lookFor gives this
    // icon a stroke of 6 to suit it.
    p.scaleToFit (0.0f, 0.0f, 200.0f, 100.0f, false);
    return p;
}

// An automation lane: a line through two editable nodes.
Path automationLane()
{
    const juce::Point<float> points[] = { { 2.0f, 19.0f }, { 8.0f, 8.0f }, { 15.0f, 14.0f }, { 22.0f, 5.0f } };
    constexpr float nodeRadius = 2.2f;
    Path p;
    for (int i = 0; i < 3; ++i)
    {
        const auto a = points[i], b = points[i + 1];
        // This is a unit vector along the segment, used to stop the line at a node's edge so that
        // the circles stay open. The first segment points along (0.48, -0.88), so it ends near
        // (6.95, 9.93) instead of at the node's centre (8, 8). The outer ends have no node and are
        // not shortened.
        const auto along = (b - a) / a.getDistanceFrom (b);
        p.startNewSubPath (i == 0 ? a : a + along * nodeRadius);
        p.lineTo (i == 2 ? b : b - along * nodeRadius);
    }
    for (int i = 1; i <= 2; ++i)
        p.addEllipse (points[i].x - nodeRadius, points[i].y - nodeRadius, 2.0f * nodeRadius, 2.0f * nodeRadius);
    return p;
}

// The 10-unit size matches the end points of the gradient that lookFor sets for this icon;
// changing one calls for changing the other.
Path colourDot()
{
    Path p;
    p.addEllipse (0.0f, 0.0f, 10.0f, 10.0f);
    return p;
}

// Filter responses, level on y (up is louder), frequency on x.
Path filterResponse (int number)
{
    // High pass and high shelf are the low ones mirrored about the middle.
    if (number == IconId::highPass || number == IconId::highShelf)
    {
        // The call goes one level deep, since the low variants are not mirrored themselves. The
        // copy already contains the floor line, so returning at once avoids adding it twice.
        auto mirrored = filterResponse (number == IconId::highPass ? IconId::lowPass : IconId::lowShelf);
        // Maps x to 24 - x, so a curve starting at 2 starts at 22. The floor line from 2 to 22
        // lands on itself.
        mirrored.applyTransform (juce::AffineTransform::scale (-1.0f, 1.0f).translated (24.0f, 0.0f));
        return mirrored;
    }

    Path p;
    switch (number)
    {
        case IconId::lowPass:
            p.startNewSubPath (2.0f, 9.0f);
            p.lineTo (10.0f, 9.0f);
            p.cubicTo (13.0f, 9.0f, 13.5f, 6.0f, 15.0f, 6.5f);
            p.cubicTo (17.0f, 7.0f, 18.5f, 15.0f, 21.5f, 20.0f);
            break;
        case IconId::bandPass:
            p.startNewSubPath (2.0f, 20.0f);
            p.cubicTo (8.0f, 19.0f, 9.0f, 6.0f, 12.0f, 6.0f);
            p.cubicTo (15.0f, 6.0f, 16.0f, 19.0f, 22.0f, 20.0f);
            break;
        case IconId::bandStop:
            p.startNewSubPath (2.0f, 8.0f);
            p.lineTo (6.0f, 8.0f);
            p.cubicTo (9.5f, 8.0f, 10.0f, 19.0f, 12.0f, 19.0f);
            p.cubicTo (14.0f, 19.0f, 14.5f, 8.0f, 18.0f, 8.0f);
            p.lineTo (22.0f, 8.0f);
            break;
        // A smaller y is louder: the curve holds at 7 for low frequencies and settles at 16 for
        // high ones. bandShelf uses the same two levels, so the shelf icons line up.
        case IconId::lowShelf:
            p.startNewSubPath (2.0f, 7.0f);
            p.lineTo (7.0f, 7.0f);
            p.cubicTo (11.0f, 7.0f, 13.0f, 16.0f, 17.0f, 16.0f);
            p.lineTo (22.0f, 16.0f);
            break;
        case IconId::bandShelf:
            p.startNewSubPath (2.0f, 16.0f);
            p.lineTo (5.0f, 16.0f);
            p.cubicTo (7.5f, 16.0f, 7.5f, 7.0f, 10.0f, 7.0f);
            p.lineTo (14.0f, 7.0f);
            p.cubicTo (16.5f, 7.0f, 16.5f, 16.0f, 19.0f, 16.0f);
            p.lineTo (22.0f, 16.0f);
            break;
        // A number without a curve of its own gets the floor line alone.
        default:
            break;
    }
    // A faint floor line gives every response the same frame, so the shapes compare at a glance.
    p.startNewSubPath (2.0f, 22.0f);
    p.lineTo (22.0f, 22.0f);
    return p;
}

//==============================================================================
struct IconLook
{
    // Transparent by default, so an icon is a pure line drawing unless its look sets a fill.
    juce::FillType fill { juce::Colours::transparentBlack };
    juce::FillType stroke;
    float thickness = 2.0f;
};

// The colours of an icon in the given palette; unlisted icons are foreground line drawings. The
// warm colours chosen here take their deeper shades on a light theme, where the bright ones fade.
IconLook lookFor (int number, Colour foreground)
{
    const Colour transparent (0x00000000);
    // The theme is inferred from the ink: a dark foreground implies a light background.
    const bool light = foreground.getBrightness() < 0.5f;
    const Colour red = light ? Colour (0xffaa0000) : Colour (0xfffa8072);
    const Colour gold = light ? Colour (0xffb8860b) : Colour (0xffffd700);
    const Colour amber = light ? Colour (0xffb8860b) : Colour (0xffdaa520);
    IconLook look;
    look.stroke = foreground;

    const auto lineIn = [&] (Colour c) { look.stroke = c; };
    // The inside gets the line's own colour at 30% opacity, so closed shapes such as the star look
    // lightly filled while the outline still leads.
    const auto tinted = [&] (Colour c) { look.stroke = c; look.fill = c.withAlpha (0.3f); };

    switch (number)
    {
        case IconId::power:
        case IconId::live:
            // The paths of these two are already solid outlines, so the fill carries the icon. A
            // stroke at the default width of 2 would thicken them a second time.
            look.fill = foreground;
            look.thickness = 0.5f;
            break;
        case IconId::record:       lineIn (red); break;
        case IconId::preview:
            look.stroke = Colour (0xff008000);
            look.fill = Colour (0xff006400);
            look.thickness = 3.0f;
            break;
        case IconId::favourite:    tinted (gold); break;
        case IconId::like:         tinted (red); break;
        case IconId::warning:      lineIn (amber); break;
        case IconId::desktop:      look.thickness = 1.5f; break;
        case IconId::explore:      lineIn (Colour (0xff808080)); break;
        case IconId::exploreHover: lineIn (Colour (0xffffd700)); break;
        case IconId::search:       look.fill = Colour (0xffadd8e6).withAlpha (0.3f); break;
        case IconId::buy:          lineIn (amber); break;
        case IconId::buyHover:
            look.fill = Colour (0xff008000);
            // The glyph is shown by its fill alone; the default foreground stroke would make the
            // sign heavier.
            look.stroke = transparent;
            look.thickness = 0.0f;
            break;
        case IconId::owned:        lineIn (Colour (0xff008000)); look.thickness = 1.3f; break;
        case IconId::browse:       lineIn (Colour (0xffffffff)); break;
        case IconId::randomWave:   look.thickness = 6.0f; break;
        case IconId::colours:
        {
            // The gradient's coordinates are those of the path, running from corner to corner of
            // the 10-unit dot. Fill and stroke share it, so the rim shows no edge of another
            // colour.
            const juce::ColourGradient gradient (Colour (0xffff0000), 0.0f, 0.0f, Colour (0xff0000ff), 10.0f, 10.0f, false);
            look.fill = gradient;
            look.stroke = gradient;
            break;
        }
        default:
            break;
    }
    return look;
}

// Overwrites an existing drawable instead of creating one, so pointers to the icon stay valid when
// its path or colours are renewed.
void apply (juce::DrawablePath& icon, const Path& path, const IconLook& look)
{
    icon.setPath (path);
    icon.setFill (look.fill);
    icon.setStrokeFill (look.stroke);
    icon.setStrokeType (juce::PathStrokeType (look.thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace

//==============================================================================
juce::Path StyleSheet::createIconPath (int number)
{
    // The embedded drawings take precedence: a number named in lineIconName never reaches the
    // switch below.
    if (auto* name = lineIconName (number))
        return lineIcon (name);

    switch (number)
    {
        case IconId::power:      return solidOutline (lineIcon ("power"));
        case IconId::live:       return solidOutline (lineIcon ("radio"));
        case IconId::preview:    return previewTriangle();
        case IconId::desktop:    return desktopSquares();
        case IconId::search:     return magnifier (14.0f, 20.0f);
        case IconId::midiLearn:  return midiSocket();
        case IconId::buy:        return shoppingBag();
        case IconId::buyHover:   return dollarGlyph();
        case IconId::owned:      return checkMark();
        case IconId::onlineMedia: return threeArcs();
        case IconId::randomWave: return randomWave();
        case IconId::automation: return automationLane();
        case IconId::colours:    return colourDot();
        case IconId::lowPass:
        case IconId::highPass:
        case IconId::bandPass:
        case IconId::bandStop:
        case IconId::lowShelf:
        case IconId::highShelf:
        case IconId::bandShelf:  return filterResponse (number);
        // An unknown number gives an empty path, which draws nothing, so callers need no range
        // check.
        default:                 return {};
    }
}

void StyleSheet::createIcons()
{
    // The index is also the icon number, so the order of icons has to match IconId. Each entry is
    // dereferenced without a test and must already hold a drawable.
    for (int number = 0; number < icons.size(); ++number)
        apply (*icons[number], createIconPath (number), lookFor (number, foregroundTone));

    // A smaller and thinner version of the search icon's shape, with a ring of 10 and a handle to
    // 15. It bypasses lookFor, so it has no tinted lens.
    apply (magnifierIcon, magnifier (10.0f, 15.0f), [this] { IconLook look; look.stroke = foregroundTone; look.thickness = 1.5f; return look; }());

    Path person;
    person.addEllipse (3.0f, 1.0f, 6.0f, 7.0f);
    // The shoulders are the upper half of an ellipse, from (0, 16) over (5, 10) to (10, 16).
    // Closing the sub-path adds the straight base and leaves the head, a separate sub-path, alone.
    person.addCentredArc (5.0f, 16.0f, 5.0f, 6.0f, 0.0f, -pi / 2.0f, pi / 2.0f, true);
    person.closeSubPath();
    IconLook personLook;
    // These greys are fixed, so unlike the magnifier and plus icons this one does not follow the
    // foreground tone.
    personLook.fill = Colour (0xffd3d3d3);
    personLook.stroke = Colour (0xff808080).withAlpha (0.5f);
    personLook.thickness = 1.0f;
    apply (personIcon, person, personLook);

    auto plus = std::make_unique<juce::DrawablePath>();
    IconLook plusLook;
    plusLook.stroke = foregroundTone;
    plusLook.thickness = 2.5f;
    // Uses the same cached path as the numbered plus icon, only with a heavier stroke of 2.5
    // instead of 2.
    apply (*plus, lineIcon ("plus"), plusLook);
    // This drawable is replaced on each call, while the others are updated in place. A pointer
    // taken from addIcon earlier no longer refers to the current icon afterwards.
    addIcon = std::move (plus);
}
