#pragma once

#include <JuceHeader.h>

#include "online/API_Adaptor.h"
#include "editor/ImageBox.h"
#include "ui_kit/ColourShiftingComponent.h"

#include <memory>

class OnlineSession;
class SharedProcessData;

// The news of the maker's service, asked for once when the list is made: one item per entry with
// its picture, headline, body and an optional action button. An action ending in ".zip" installs
// that content pack; any other opens the web page (http and https only). The list grows to hold
// all items, so a viewport can scroll through them. Message thread.
class NewsList : public ColourShiftingComponent,
                 public juce::ChangeListener
{
public:
    class NewsItem : public ColourShiftingComponent,
                     public juce::Button::Listener
    {
    public:
        NewsItem (const juce::ValueTree& entry, SharedProcessData& services, OnlineSession& online);
        ~NewsItem() override;

        void resized() override;
        void paint (juce::Graphics&) override;
        void buttonClicked (juce::Button*) override;

        juce::ValueTree entry;
        ImageBox imageBox;
        juce::TextButton actionButton;
        SharedProcessData& sharedData;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewsItem)
    };

    NewsList (SharedProcessData& services, OnlineSession& online);
    ~NewsList() override;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void resized() override;
    void paint (juce::Graphics&) override;

    SharedProcessData& services;
    OnlineSession& online;
    // The instance's client; this view's replies come under its own requester.
    API_Adaptor& webClient;
    const int requester = API_Adaptor::newRequester();
    juce::OwnedArray<NewsItem> newsItems;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewsList)
};
