#pragma once

#include <JuceHeader.h>

#include "online/API_Adaptor.h"
#include "editor/ImageBox.h"
#include "ui_kit/ColourShiftingComponent.h"

#include <memory>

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
        NewsItem (const juce::ValueTree& entry, SharedProcessData& services);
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

    explicit NewsList (SharedProcessData& services);
    ~NewsList() override;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void resized() override;
    void paint (juce::Graphics&) override;

    SharedProcessData& services;
    API_Adaptor webClient;
    juce::OwnedArray<NewsItem> newsItems;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewsList)
};
