/*
 * Shows one picture named by a web address or a file path. setImageUrl() loads it from disk, or
 * asks the web client to download it when a permitted address has no local copy yet; the client's
 * change message then brings the finished file in through changeListenerCallback(). Both routes
 * end in resized(), which derives the scaled copy that paint() checks before drawing.
 */
#include "editor/ImageBox.h"

#include "frame/SharedProcessData.h"
#include "online/OnlineSession.h"
#include "platform/SharedGlobals.h"
#include "online/OnlineSettings.h"
#include "ui_kit/PanelDrawing.h"
#include "ui_kit/ThemeColourId.h"

ImageBox::ImageBox (SharedProcessData& services, OnlineSession& online)
    : sharedData (services), webClient (online.getClient())
{
    image.clear (image.getBounds());
    setInterceptsMouseClicks (false, false);
    webClient.addChangeListener (this);
}

ImageBox::~ImageBox()
{
    webClient.removeChangeListener (this);
}

void ImageBox::setImageUrl (juce::String text)
{
    // The same text again neither reloads the file nor starts another download.
    if (text == imageUrl)
        return;
    imageUrl = text;

    if (text.isEmpty())
    {
        image = {};
    }
    else if (juce::URL::isProbablyAWebsiteURL (text))
    {
        // Only a link content may be fetched from has a local copy: any other names no file, so
        // nothing on disk is shown for it.
        const auto url = urlFromText (text);
        const auto local = OnlineSettings::isContentAddress (url) ? API_Adaptor::getLocalFileForUrl (url) : juce::File();
        image = {};
        if (local != juce::File() && local.existsAsFile())
            image = juce::ImageFileFormat::loadFrom (local);
        else if (local != juce::File())
            webClient.interruptAndDownload (text, requester);
    }
    else if (text.startsWithChar ('\\') || text.startsWithChar ('/') || text.substring (1, 2) == ":")
    {
        image = juce::ImageFileFormat::loadFrom (juce::File::createFileWithoutCheckingPath (text));
    }

    // Called by hand because a new picture does not change the box's size, and the scaled copy
    // would otherwise still show the old one.
    resized();
    repaint();
}

void ImageBox::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &webClient)
    {
        const auto copy = webClient.getRepliesToHandle (requester);
        for (const auto& reply : copy)
        {
            if (reply.url.toString (false).startsWith ("file") && isImagePath (reply.text))
            {
                image = juce::ImageFileFormat::loadFrom (juce::File (reply.text));
                // A used reply is taken out, so the next change message does not load it again.
                webClient.removeReply (reply);
            }
        }
    }
    resized();
    repaint();
}

void ImageBox::resized()
{
    const int w = getWidth(), h = getHeight();
    if (image.isValid() && w > 0 && h > 0)
    {
        // Matches the shorter sides: a 400 x 200 picture in a 100 x 100 box gets 0.5 and becomes
        // 200 x 100.
        const auto f = (float) juce::jmin (w, h) / (float) juce::jmin (image.getWidth(), image.getHeight());
        displayImage = image.rescaled ((int) ((float) image.getWidth() * f), (int) ((float) image.getHeight() * f));
    }
    else
    {
        displayImage = {};
    }
}

void ImageBox::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll (findColour (panelBackgroundColourId));

    if (displayImage.isValid())
    {
        if (placementMode == 1)
        {
            g.setTiledImageFill (displayImage, 0, 0, 1.0f);
            g.fillAll();
        }
        else if (placementMode == 0)
        {
            // Draws from the full-size picture, not the scaled copy, keeping its proportions and
            // cropping what overhangs the box.
            g.drawImageWithin (image, 0, 0, w, h, juce::RectanglePlacement::fillDestination);
        }
    }
    else if (webClient.isWorking())
    {
        // Redrawn only when something repaints the box: no timer of its own.
        const auto n = (int) ((juce::Time::currentTimeMillis() % 1000) / 334);
        // n runs from 0 to 2 within each second: at 700 ms it is 2, giving four dots and a factor
        // of about 0.83.
        g.setColour (findColour (foregroundColourId).withMultipliedBrightness (juce::jmin (1.0f, 0.7f + (float) n * 0.2f / 3.0f)));
        g.setFont (20.0f);
        g.drawText (".." + juce::String::repeatedString (".", n), 0, 0, w, 2 * h / 3, juce::Justification::centred, true);
    }

    if (drawFrame)
        drawGraphFrame (g, *this);
    drawPanelFrame (g, *this);
}
