/*
 * Shows what the processor is busy with by polling it: a timer tick copies the state into one
 * Status value, and that value decides visibility, text and progress bar. Since timerCallback
 * alone writes status, a frame can't mix two readings. The processor is held through a weak
 * reference and tested again on every tick and paint, so it may be deleted before the overlay.
 */
#include "editor/NotificationScreen.h"

#include "frame/InternalPlugin.h"
#include "ui_kit/MonitorArea.h"
#include "ui_kit/PanelDrawing.h"
#include "ui_kit/ThemeColourId.h"

NotificationScreen::NotificationScreen (InternalPlugin* p)
    : processor (p)
{
    startTimer (100);
    setAlwaysOnTop (true);
    setInterceptsMouseClicks (false, false);
    setSize (10, 10);
}

NotificationScreen::~NotificationScreen() = default;

NotificationScreen::Status NotificationScreen::readStatus() const
{
    Status s;
    if (auto* p = processor.get())
    {
        // Watching builds no client: an instance that never went online has nothing to show.
        if (const auto* client = p->getOnlineSession().getClientIfBuilt())
        {
            s.downloading = client->isDownloadPending (juce::File());
            s.uploading = client->uploading.load();
            s.progressPercent = juce::jlimit (0, 100, client->downloadProgress.load());
        }
        s.loading = p->getLoadSave().isLoading();
    }
    return s;
}

void NotificationScreen::timerCallback()
{
    if (processor.get() == nullptr)
    {
        status = {};
        setVisible (false);
        return;
    }

    // An upload shows as well: the overlay has its own text for it.
    status = readStatus();
    if (! status.any())
    {
        setVisible (false);
        return;
    }

    setVisible (true);
    repaint();
    // Steps through 0, 1, 2, 3 and back while the overlay shows, so the dots repeat about every
    // 400 ms.
    dots = (dots + 1) % 4;
}

juce::String NotificationScreen::getText() const
{
    if (status.downloading)
        return " Downloading ";
    if (status.uploading)
        return " Uploading ";
    if (status.loading)
        return " Loading ";
    return {};
}

juce::Rectangle<int> NotificationScreen::boxFor (int width, int height)
{
    // At 800 x 600 the box is 210 x 90 at (295, 255); at 300 x 100 the half sizes win, giving 150
    // x 50 at (75, 25).
    const auto bw = juce::jmin (210, width / 2), bh = juce::jmin (90, height / 2);
    return { width / 2 - bw / 2, height / 2 - bh / 2, bw, bh };
}

float NotificationScreen::progressBarWidth (float progress)
{
    // Half way gives 116 - 49 = 67 px. The inner limit keeps the width from going negative for a
    // progress well below 0.
    return 116.0f - juce::jmin (116.0f, 98.0f * (1.0f - progress));
}

// A setBounds that changes the size comes back here; the second pass asks for the same size, which
// ends the recursion.
void NotificationScreen::resized()
{
    if (auto* parent = getParentComponent())
        setBounds (getX(), getY(), parent->getWidth(), parent->getHeight());
    else
        setBounds (getX(), getY(), monitorAreaOf (*this).getWidth(), monitorAreaOf (*this).getHeight());
}

void NotificationScreen::paint (juce::Graphics& g)
{
    if (processor.get() == nullptr)
        return;

    updateColours();

    const auto w = getWidth(), h = getHeight();
    g.fillAll (findColour (baseBackgroundColourId).withAlpha ((juce::uint8) 0x80));

    const auto box = boxFor (w, h);
    drawRoundedBox (g, box.toFloat(), findColour (panelBackgroundColourId));

    const auto text = getText();
    if (text.isEmpty())
        return;

    const auto foreground = findColour (foregroundColourId);
    // A load alone is centred on the middle line; the other texts sit higher, which leaves room
    // for the download bar starting at h / 2 + 4.
    const auto textY = status.loading && ! status.downloading && ! status.uploading ? (int) ((float) (h / 2) - 7.5f) : h / 2 - 15;
    g.setColour (foreground);
    g.drawText (text + juce::String::repeatedString (".", dots), box.getX(), textY, box.getWidth(), 15,
                juce::Justification::centred, true);

    if (status.downloading)
    {
        const auto p = (float) status.progressPercent / 100.0f;
        g.setColour (foreground.interpolatedWith (findColour (accentColourId), p));
        g.drawRect (juce::Rectangle<float> ((float) (w / 2 - 60), (float) (h / 2 + 4), 120.0f, 12.0f), 1.0f);
        g.fillRect (juce::Rectangle<float> ((float) (w / 2 - 58), (float) (h / 2 + 6), progressBarWidth (p), 8.0f));
    }
}
