#pragma once

#include <JuceHeader.h>

#include "ui_kit/ColourShiftingComponent.h"

class InternalPlugin;

// A translucent overlay over the whole design surface while the processor's web client downloads
// (with a progress bar) or uploads, or while the processor loads a state. It looks ten times a
// second and hides itself when there is nothing to tell; clicks pass through it. Message thread.
class NotificationScreen : public ColourShiftingComponent,
                           private juce::Timer
{
public:
    // What the overlay tells, read from the processor once per tick.
    struct Status
    {
        bool downloading = false, uploading = false, loading = false;
        int progressPercent = 0;

        bool any() const noexcept { return downloading || uploading || loading; }
    };

    // The processor may be null; the overlay then never shows.
    explicit NotificationScreen (InternalPlugin* processor);
    ~NotificationScreen() override;

    const Status& getStatus() const noexcept { return status; }
    int getDots() const noexcept { return dots; }

    // The text shown, without its dots; empty when nothing is shown.
    juce::String getText() const;
    // The box around the text for an overlay of that size.
    static juce::Rectangle<int> boxFor (int width, int height);
    // The filled part of the progress bar for a progress of 0 ... 1 (18 px at 0, 116 px at 1).
    static float progressBarWidth (float progress);

    void timerCallback() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void parentSizeChanged() override { resized(); }
    void parentHierarchyChanged() override { resized(); }

private:
    Status readStatus() const;

    juce::WeakReference<InternalPlugin> processor;
    Status status;
    int dots = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NotificationScreen)
};
