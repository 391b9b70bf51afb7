#pragma once

#include <JuceHeader.h>

#include "presets/PresetNotices.h"

namespace plovix::test
{
// Collects what preset work tells the user, in order, as the editor would hear it. Message thread.
struct NoticeLog : public PresetNotices::Listener
{
    explicit NoticeLog (PresetNotices& source) : notices (source) { notices.addListener (this); }
    ~NoticeLog() override { notices.removeListener (this); }
    void presetNotice (const juce::String& text) override { texts.add (text); }

    PresetNotices& notices;
    juce::StringArray texts;
};
} // namespace plovix::test
