#pragma once

// Rate in Hz of a cycle `measures` bars long at a tempo and metre. A tempo of 0 counts as 120 BPM
// and 0 beats per bar as 4; cycles shorter than 1/256 bar give 1/256 Hz whatever the tempo.
inline double measuresToHz (double measures, double bpm, double beatsPerBar) noexcept
{
    constexpr double shortestMeasures = 1.0 / 256.0;

    if (bpm == 0.0)
        bpm = 120.0;
    if (beatsPerBar == 0.0)
        beatsPerBar = 4.0;
    if (measures < shortestMeasures)
        return shortestMeasures;

    return bpm / (beatsPerBar * 60.0) / measures;
}
