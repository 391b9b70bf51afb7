#pragma once

// What one run of the content-maintenance thread does, in the order of the main menu's items.
enum class ScannerMode
{
    refreshLoadedPreset, // the loaded preset's record and asset, from the service
    refreshOldPresets,   // re-saves and re-uploads every preset of an old file version
    loadAllPackPresets,  // loads (downloading where needed) every preset of every listed pack
    exportLoadedPreset,  // into the installer folder on the desktop
    exportAllPacks       // every pack, and one ".zip" installer per pack
};
