#pragma once

#include <JuceHeader.h>

#include "online/API_Adaptor.h"
#include "ui_kit/ColourShiftingComponent.h"

#include <memory>

class OnlineSession;
class SharedProcessData;

// A picture given by web address or local path. Web pictures come from their local copy, or are
// downloaded and shown when the download ends; dots show while it runs. Clicks pass through to
// what lies behind. Message thread.
class ImageBox : public ColourShiftingComponent,
                 public juce::ChangeListener
{
public:
    ImageBox (SharedProcessData& services, OnlineSession& online);
    ~ImageBox() override;

    // A web address, an absolute local path or empty (no picture). The same text again reloads
    // nothing.
    void setImageUrl (juce::String text);

    void paint (juce::Graphics&) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    SharedProcessData& sharedData;
    // The instance's client; this view's replies come under its own requester.
    API_Adaptor& webClient;
    const int requester = API_Adaptor::newRequester();
    juce::Image image { juce::Image::ARGB, 400, 80, true };
    juce::Image displayImage;
    juce::String imageUrl;
    bool drawFrame = false;
    // 1 tiles the picture scaled to the box's shorter side, 0 covers the box, others draw none.
    int placementMode = 1;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageBox)
};
