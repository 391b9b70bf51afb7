/*
 * Draws each oscillator wave as a small path and fills the icon selector with them. Sizing drives
 * it: resized() asks for the icons while there are none, and each path is sampled pixel by pixel
 * from shapeValue().
 */
#include "ui_kit/WaveformComboBox.h"

#include "dsp/TriangleWave.h"
#include "dsp/WaveGenerator.h"
#include "ui_kit/StyleSheet.h"

#include <cmath>

namespace
{
constexpr float pi = 3.1415927f;
constexpr float twoPi = 6.2831855f;
constexpr float fourCycles = 25.132742f;

// Expects theta in 0 .. 2 pi. The half-turn offset makes both saws start at zero: risingSaw gives
// 0.5 at pi / 2, then jumps from 1 to -1 at pi.
float shapeValue (int waveType, float theta)
{
    switch (waveType)
    {
        case WaveGenerator::sine:       return lookupSine (theta);
        case WaveGenerator::fallingSaw: return -(std::fmod (theta + pi, twoPi) / pi - 1.0f);
        case WaveGenerator::risingSaw:  return std::fmod (theta + pi, twoPi) / pi - 1.0f;
        case WaveGenerator::triangle:   return triangleWave (theta);
        case WaveGenerator::square:     return theta < pi ? 1.0f : -1.0f;
        default:                        return 0.0f;
    }
}
} // namespace

WaveformComboBox::WaveformComboBox (const juce::String& name) : QM_IconComboBox (name)
{
    addWaveShapeIcons();
}

juce::Path WaveformComboBox::createShapePath (int waveType, float w, float h)
{
    juce::Path path;
    for (float x = 0.0f; x < w; x += 1.0f)
    {
        const auto theta = std::fmod (x / w * fourCycles, twoPi);
        // The square opens on the centre line, so its icon starts with a vertical edge.
        const auto v = waveType == WaveGenerator::square && x == 0.0f ? lookupSine (theta) : shapeValue (waveType, theta);
        // Negated because y grows downwards on screen, so positive values point up.
        const juce::Point<float> point (x, -h * v);
        if (x == 0.0f)
            path.startNewSubPath (point);
        else
            path.lineTo (point);
    }
    return path;
}

void WaveformComboBox::addWaveShapeIcons()
{
    const auto w = getWidth(), h = getHeight();
    if (w == 0 || h == 0)
        return;

    // Without this a second call would append duplicates and the index would no longer equal the
    // wave type.
    clearIcons();
    for (int type = WaveGenerator::sine; type <= WaveGenerator::square; ++type)
    {
        juce::DrawablePath icon;
        icon.setPath (createShapePath (type, (float) w, (float) h));
        addItem (icon);
    }

    // The random walk has no formula: it takes the look-and-feel's zig-zag.
    if (auto* sheet = dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel()))
        if (auto* random = sheet->icons[IconId::randomWave])
            addItem (*random);

    repaint();
}

void WaveformComboBox::resized()
{
    // Comes first because the icons are built from the height it leaves.
    limitHeight();
    if (getNumIcons() == 0)
        addWaveShapeIcons();
    repaint();
}
