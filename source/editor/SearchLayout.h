#pragma once

#include <JuceHeader.h>

#include "editor/EditorContext.h"
#include "editor/SearchBox.h"
#include "editor/SearchCols.h"
#include "editor/ValueTreeTable.h"
#include "ui_kit/ColourShiftingComponent.h"

#include <atomic>
#include <memory>

class API_Adaptor;
class LibraryManager;
class SharedProcessData;
struct ApiReply;

// Taken by every change of a search result tree; all of them happen on the message thread, so a
// reader on another thread holding it sees a tree that does not change under it.
inline juce::CriticalSection searchResultsLock;

// The browser's search area: a search box, the two columns (narrow) or the results table (wide)
// over one result tree, which gathers by pack what a search finds in the plug-in's presets (or the
// library's samples) and in the web service's replies. Every committed search text starts a new
// search. While the web client is idle and the last request reached no server, an " Offline "
// sign covers the area.
//
// Threads: the local build walks its source on the "Preset Search" thread into a list of its own
// and hands that to the message thread, where it is filed into `results`. Every write to the
// result tree, and so every listener call, happens on the message thread.
class SearchLayout : public ColourShiftingComponent,
                     public juce::ChangeListener,
                     public juce::Label::Listener,
                     public juce::Button::Listener,
                     public juce::ValueTree::Listener,
                     public juce::Timer
{
public:
    explicit SearchLayout (const EditorContext& context);
    ~SearchLayout() override;

    // A new search: an empty result tree, the local build and the web search of the query.
    void refreshSearch();
    void updateModeButton();

    // Replaces `results` by a new empty "Results" tree; a local build still running is dropped.
    void resetResults();
    // Message thread: starts a local build of the query's text (dropping one that runs).
    // Search thread: runs the build that was asked for.
    void buildLocalResults();
    // Copies the catalog's information about the pack into the node.
    void fillPackInfo (juce::ValueTree packNode);
    // Files a web reply's "presets" or "clips" items under their packs and "All".
    void mergeWebResults (const juce::ValueTree& reply);

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void labelTextChanged (juce::Label*) override;
    void buttonClicked (juce::Button*) override;
    void timerCallback() override;

    // True until the last local build asked for has been filed (or dropped).
    bool isBuildPending() const noexcept { return pendingBuilds.load() > 0; }

    // True while the offline sign is drawn over the children.
    bool showsOfflineSign() const;
    // The sign's text: one to four dots on each side, by the millisecond within the second.
    static juce::String offlineText (int millisecondOfSecond);

    void resized() override;
    void paint (juce::Graphics&) override {}
    void paintOverChildren (juce::Graphics&) override;
    void mouseDrag (const juce::MouseEvent&) override {}
    void mouseDoubleClick (const juce::MouseEvent&) override {}
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}

    class SearchThread : public juce::Thread
    {
    public:
        explicit SearchThread (SearchLayout& owner) : juce::Thread ("Preset Search"), layout (owner) {}
        void run() override { layout.buildLocalResults(); }

    private:
        SearchLayout& layout;
    };

    SharedProcessData& sharedData;
    juce::ValueTree focused { "focused" };
    juce::ValueTree results { "results" };
    SearchBox searchBox { "search", "search" };
    ValueTreeTable table;
    juce::DrawableButton libraryButton { "Library", juce::DrawableButton::ImageOnButtonBackground };
    juce::TextButton modeButton;
    SearchCols columns;
    SearchThread searchThread { *this };
    bool showModeButton = false;
    const EditorContext context;
    API_Adaptor* libraryClient = nullptr;

private:
    struct LocalBuild;

    void runLocalBuild (std::shared_ptr<LocalBuild> build);
    void fileLocalResults (LocalBuild& build);
    void removeStaleEntries (LocalBuild& build);
    // False when the reply's address is not one the search area handles.
    bool handleReply (const ApiReply& reply, juce::ValueTree& mergeTree);
    juce::ValueTree getPackNode (juce::ValueTree packs, const juce::String& packName);
    juce::String getPackInfoProduct() const;
    LibraryManager* getLibrary() const;

    // The build the search thread is to run (set on the message thread before it starts).
    std::shared_ptr<LocalBuild> nextBuild;
    juce::CriticalSection buildLock;
    // Bumped by every reset and restart, so a build that ends afterwards is dropped.
    std::atomic<int> buildGeneration { 0 };
    std::atomic<int> pendingBuilds { 0 };

    // The newest reply time handled, and the replies handled at exactly that time.
    juce::uint32 lastHandledReplyTime = 0;
    juce::StringArray handledAtLastTime;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchLayout)
};

// Marks every item at any depth below the tree whose "id" is the id as owned and asks the
// library's web client for its details again (a clip's when it has a "title", else a preset's).
void markOwnedItems (SearchLayout& owner, juce::ValueTree tree, int id);
