/*
 * Fetches the news and turns the reply into a column of items. Replies arrive through the shared
 * client's change messages; the list picks out its own, rebuilds the items and lays them out by
 * width. Each item keeps a copy of its entry, from which it paints and answers clicks.
 */
#include "editor/NewsList.h"

#include "frame/SharedProcessData.h"
#include "online/OnlineSession.h"
#include "online/WebConnection.h"
#include "online/WebPageLauncher.h"
#include "presets/LibraryManager.h"
#include "ui_kit/PanelDrawing.h"
#include "ui_kit/ThemeColourId.h"

namespace
{
const juce::String newsPath { "marketing/get_news/" };
}

NewsList::NewsList (SharedProcessData& servicesToUse, OnlineSession& onlineToUse)
    : services (servicesToUse), online (onlineToUse), webClient (online.getClient())
{
    // Listening starts before the request, so its reply cannot be missed.
    webClient.addChangeListener (this);
    webClient.fetch (API_Adaptor::getApiAddress (newsPath).withParameter ("OS", "Windows"), false, requester);
}

NewsList::~NewsList()
{
    webClient.removeChangeListener (this);
}

void NewsList::changeListenerCallback (juce::ChangeBroadcaster*)
{
    const auto copy = webClient.getRepliesToHandle (requester);
    const auto address = API_Adaptor::getApiAddress (newsPath).toString (false);
    for (const auto& reply : copy)
    {
        // Both addresses are compared without their parameters, so the "OS" parameter of the
        // request does not prevent a match.
        if (reply.url.toString (false) != address)
            continue;

        // The old items leave the component before clear() deletes them. Only the first matching
        // reply is used.
        removeAllChildren();
        newsItems.clear();
        for (const auto& entry : reply.tree)
            addAndMakeVisible (newsItems.add (new NewsItem (entry, services, online)));
        // Adding children does not change the list's size, so the layout has to be asked for.
        resized();
        return;
    }
}

void NewsList::resized()
{
    if (newsItems.isEmpty())
        return;

    // At a width of 400 the pitch is 160: items are 158 high and start at 2, 162 and so on.
    const auto pitch = getWidth() / 2.5;
    const auto itemHeight = (int) (pitch - 2.0);
    for (int i = 0; i < newsItems.size(); ++i)
        newsItems.getUnchecked (i)->setBounds (2, (int) (i * pitch + 2.0), getWidth() - 14, itemHeight);

    const auto needed = newsItems.getLast()->getBottom() + 4;
    // setSize() calls resized() again, but the needed height depends only on the width and the
    // number of items, so the second pass stops here. The list never shrinks.
    if (getHeight() < needed)
        setSize (getWidth(), needed);
}

void NewsList::paint (juce::Graphics& g)
{
    g.fillAll (findColour (baseBackgroundColourId));
}

//==============================================================================
NewsList::NewsItem::NewsItem (const juce::ValueTree& newsEntry, SharedProcessData& services, OnlineSession& online)
    : entry (newsEntry.createCopy()),
      imageBox (services, online),
      sharedData (services)
{
    addAndMakeVisible (imageBox);
    if (entry.hasProperty ("news_image"))
        imageBox.setImageUrl (entry["news_image"].toString());
    actionButton.addListener (this);
    addChildComponent (actionButton);
    // A missing "action" reads as empty text, which keeps the button hidden.
    actionButton.setButtonText (entry["action"].toString());
    actionButton.setVisible (entry["action"].toString().isNotEmpty());
}

NewsList::NewsItem::~NewsItem()
{
    actionButton.removeListener (this);
}

void NewsList::NewsItem::resized()
{
    const int w = getWidth(), h = getHeight();
    // The picture is a square as high as the item less its margins, which is why paint() starts
    // the text at h + 8.
    imageBox.setBounds (8, 8, h - 16, h - 16);
    actionButton.setBounds (w - 110, h - 30, 100, 25);
}

void NewsList::NewsItem::paint (juce::Graphics& g)
{
    updateColours();
    const int w = getWidth(), h = getHeight();
    drawRoundedBox (g, getLocalBounds().toFloat(), findColour (panelBackgroundColourId));

    // An item 386 wide and 158 high has its text at 166, with 204 left for it.
    const int x0 = h + 8, tw = w - x0 - 16;
    g.setColour (findColour (foregroundColourId));
    g.setFont (15.0f);
    g.drawText (entry["headline"].toString(), x0, 4, tw, h / 3 - 4, juce::Justification::centredLeft, true);
    g.setFont (12.5f);
    g.drawFittedText (entry["body"].toString(), x0, h / 3 + 4, tw, 2 * h / 3 - 8, juce::Justification::topLeft, 5);

    const auto action = entry["action"].toString();
    if (action.isEmpty())
        actionButton.setVisible (false);
    else
    {
        actionButton.setButtonText (action);
        actionButton.setVisible (true);
    }
}

void NewsList::NewsItem::buttonClicked (juce::Button*)
{
    const auto address = entry["action_url"].toString();
    if (address.endsWith (".zip"))
    {
        // Without a library manager the click does nothing.
        if (auto* library = sharedData.library.getLibraryManager())
            library->downloadContent (urlFromText (address));
    }
    else
    {
        // Only an http or https page; the address reaches the browser as one argument.
        WebPageLauncher::openExternalPage (address);
    }
}
