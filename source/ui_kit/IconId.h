#pragma once

// Numbers of the look-and-feel's icons (StyleSheet::icons). Code that shows an icon picks it by
// number; the numbers are part of what other panels rely on, so they never move.
namespace IconId
{
enum : int
{
    power = 0,      // the Enabled button
    settings,
    live,           // the Live button
    play,
    stop,
    pause,
    record,
    loop,
    preview,        // green play triangle of result rows
    metronome,
    tapTempo,
    undo,
    redo,
    copy,
    paste,
    remove,
    folder,
    folderOpen,
    download,       // "Get Updates", pack downloads
    save,           // the top bar's save button
    upload,
    presetFile,
    favourite,
    like,
    info,
    help,
    warning,
    close,
    check,
    plus,
    minus,
    refresh,
    invert,         // the slider menu's "Invert" row
    lock,
    unlock,
    link,
    unlink,
    desktop,        // floats a page onto the desktop
    explore,        // pack rows' view button, grey
    exploreHover,   // the same, gold
    menu,           // opens the main menu
    pack,           // pack sub-menus of the preset selector
    tag,
    share,
    mail,
    news,
    logIn,
    logOut,
    search,         // online search, the library toggle
    key,
    online,
    midiLearn,      // the slider menu's "Midi Learn" row
    keyboard,
    quantisation,   // the slider menu's quantisation sub-menus
    add,            // the automation editor's add button
    controls,
    monitor,
    volume,
    buy,            // unlock: a bag
    buyHover,       // unlock under the mouse: "$"
    owned,          // green check mark
    browse,         // the top bar's "Browse presets"
    cloudUpload,
    cloudDownload,
    onlineMedia,    // three arcs; the library button
    users,
    profile,        // "My Account", drawn in profile boxes
    gift,
    admin,          // the "Admin" sub-menu
    randomWave,     // the random LFO shape
    automation,     // the "Automation" item
    colours,        // the "Change Colors" item
    audioMidi,      // the "Audio & Midi" item
    cpu,
    expand,
    openWindow,
    lowPass,        // the filter-type selector, in selector order
    highPass,
    bandPass,
    bandStop,
    lowShelf,
    highShelf,
    bandShelf,
    count
};

static_assert (count == 83);
} // namespace IconId
