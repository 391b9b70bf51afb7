#pragma once

// Beat quantisation and pitch-scale snapping of parameter values given in their units.
// Pure functions: no state, no allocation, safe on the audio thread.

// The power of two nearest to |x| on a logarithmic scale (halves away from zero); 0 for 0.
double nearestPowerOfTwo (double x) noexcept;

// Moves a length in measures (or a whole number) onto the legal values of a beat mode:
// 2 dotted, 3 straight, 4 triplets, 5 common mix, 6/9 whole numbers, 7 and 8 even/odd steps,
// 10 whole numbers above 1 and unit fractions below, 11 steps of five; other modes leave x alone.
double quantiseValue (double value, int mode) noexcept;

// Cuts x to a whole semitone and moves it up to the next degree allowed by the 12-bit mask,
// counted from the base key. A mask of 1 or less is "off" and returns x unchanged.
double snapToScale (int baseKey, int mask, double x) noexcept;
