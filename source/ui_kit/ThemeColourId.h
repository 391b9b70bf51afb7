#pragma once

// The program's colour ids, derived by StyleSheet::setColourScheme from a seed colour and read with
// findColour. Only these ids are set.
enum ThemeColourId
{
    themeFirstColourId = 10000,
    baseBackgroundColourId = 10000,    // editor surface, pages, pop-ups, menu items, labels
    panelBackgroundColourId = 10001,   // raised tone: panel and control fills
    listOutlineColourId = 10002,       // outlines and highlights
    accentColourId = 10005,            // handles, selected marks
    foregroundColourId = 10006,        // text, lines, frames
    dimForegroundColourId = 10007,
    translucentForegroundColourId = 10008,
    foregroundAccentColourId = 10009,
    strongForegroundAccentColourId = 10010,
    darkPanelColourId = 10017,
    panelToneColourId = 10020,         // face tone: panel borders, bevels
    lightThemeTestColourId = 10021,    // the theme is light when its brightness is at least 0.5
    seedColourId = 10022,
    hyperlinkColourId = 10023,
    fixedRedColourId = 10024,
    fixedGreenColourId = 10025,
    fixedBlueColourId = 10026,
    fixedGreyColourId = 10027,
    fixedYellowColourId = 10028,
    fixedLightBlueColourId = 10029,
    fixedOrangeRedColourId = 10030,
    accentVariantColourId = 10031,
    paleAccentColourId = 10032,
    fixedWhiteColourId = 10033,
    backgroundVariantColourId = 10034, // deep background: graphs, lists, tracks
    themeLastColourId = 10034
};
