#pragma once

#include <JuceHeader.h>

class InternalPlugin;
class OnlineSession;
class PresetSession;
class SharedProcessData;

// The little of an instance its editor's pages may see and set beyond its sessions.
class EditorModel
{
public:
    explicit EditorModel (InternalPlugin& instance) : plugin (&instance) {}

    juce::String getProductName() const;
    bool showsBrowserModeButton() const;
    // True while a preset loads or saves: the save panel waits then.
    bool isLoadingOrSaving() const;
    void loadClipFile (const juce::String& path) const;
    // The key the instance's pages are filed under, so they close with it.
    const void* getPageKey() const noexcept { return plugin; }

private:
    InternalPlugin* plugin;
};

// What an editor hands its pages: the process's services, the instance's online session (its one
// web client) and preset session, and the model of the rest. Copied by value; it refers to what
// the instance owns, which outlives its editor and the pages opened from it. Message thread.
struct EditorContext
{
    SharedProcessData& services;
    OnlineSession& online;
    PresetSession& presets;
    EditorModel model;

    static EditorContext of (InternalPlugin& instance);
};
