/*
 * Connects a tree of search results to a pack column and a row column, and turns clicks, double
 * clicks and scrolling into selection, paging, downloads, purchases and loading. Selecting a pack
 * hands its list to the right column through showPackList; packs and rows that arrive later come
 * in through the tree callbacks, which post the column updates as messages. The query held by
 * libraryClient is shared state: paging continues it, and the "more" button is shown or hidden by
 * comparing it with the selected pack. Without a library manager libraryClient stays null, and
 * paging, downloads and purchases do nothing.
 */
#include "editor/SearchCols.h"

#include "editor/SearchLayout.h"
#include "presets/PresetBrowserQueries.h"
#include "presets/PresetSession.h"
#include "frame/SharedProcessData.h"
#include "online/API_Adaptor.h"
#include "presets/LibraryManager.h"
#include "ui_kit/DisplayWindow.h"

// Goes one level deep: children become sub-menus holding their properties, and grandchildren are
// left out. The texts are copied, so an open menu does not follow later changes to the tree.
juce::PopupMenu makeTreeInspectorMenu (const juce::ValueTree& tree)
{
    const auto addProperties = [] (juce::PopupMenu& menu, const juce::ValueTree& t) {
        for (int i = 0; i < t.getNumProperties(); ++i)
        {
            const auto name = t.getPropertyName (i);
            menu.addItem (name.toString() + " : " + t[name].toString(), false, false, [] {});
        }
    };

    juce::PopupMenu menu;
    for (const auto& child : tree)
    {
        juce::PopupMenu sub;
        addProperties (sub, child);
        menu.addSubMenu (child.getType().toString(), sub);
    }
    addProperties (menu, tree);
    return menu;
}

void showTreeInspectorMenu (juce::ValueTree tree)
{
    makeTreeInspectorMenu (tree).showMenuAsync (juce::PopupMenu::Options());
}

//==============================================================================
SearchCols::SearchCols (const EditorContext* contextToUse, SharedProcessData& services)
    : sharedData (services), packColumn (services), presetColumn (services)
{
    if (contextToUse != nullptr)
        context.emplace (*contextToUse);
    for (auto* viewport : { &packViewport, &presetViewport })
    {
        addAndMakeVisible (viewport);
        viewport->getVerticalScrollBar().addListener (this);
        viewport->setScrollBarsShown (true, false, false, false);
    }
    // The false leaves ownership here: the columns are members, and a viewport that deleted them
    // would free them twice.
    packViewport.setViewedComponent (&packColumn, false);
    presetViewport.setViewedComponent (&presetColumn, false);
    packViewport.setScrollBarPosition (true, true); // the pack column's bar sits on the left

    removeMouseListener (this);
    // The true asks for events of nested children as well; without it, clicks on tiles and rows
    // would not reach mouseDown here.
    addMouseListener (this, true);

    presetColumn.moreButton.onClick = [this] { moreClicked(); };
    if (auto* library = sharedData.library.getLibraryManager())
        libraryClient = &library->adaptor;
}

SearchCols::~SearchCols()
{
    resultTree.removeListener (this);
    for (auto* viewport : { &packViewport, &presetViewport })
        viewport->getVerticalScrollBar().removeListener (this);
}

void SearchCols::setResultTree (juce::ValueTree tree)
{
    // The listener comes off before the assignment, because assigning a different tree to a handle
    // with listeners calls valueTreeRedirected, which would empty both columns. The columns are
    // not updated here; refreshColumns does that.
    resultTree.removeListener (this);
    resultTree = tree;
    resultTree.addListener (this);
}

void SearchCols::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    packViewport.setBoundsRelative (0.0f, 0.0f, 0.5f, 1.0f);
    presetViewport.setBoundsRelative (0.5f, 0.0f, 0.5f, 1.0f);
    const int t = packViewport.getScrollBarThickness();
    packColumn.setBounds (t + 4, 0, w / 2 - 4 - t, h);
    presetColumn.setBounds (4, 0, w / 2 - 4 - presetViewport.getScrollBarThickness(), h);
    // setBounds calls resized only when the size changes, so these calls make sure the tiles and
    // rows are laid out in either case.
    packColumn.resized();
    presetColumn.resized();
}

// "presets" wins over "clips" when a pack has both; with neither, the right column keeps its
// present rows.
void SearchCols::showPackList (const juce::ValueTree& pack)
{
    if (auto presets = pack.getChildWithName ("presets"); presets.isValid())
        presetColumn.showItems (presets);
    else if (auto clips = pack.getChildWithName ("clips"); clips.isValid())
        presetColumn.showItems (clips);
}

void SearchCols::refreshColumns()
{
    const auto packs = resultTree.getChildWithName ("packs");
    if (! packs.isValid())
        return;
    packColumn.updatePacks (packs);
    if (packColumn.selectedPack.isValid())
        showPackList (packColumn.selectedPack);
}

// Gives -1 when no pack is selected or the selected one has no "id"; moreClicked and mouseDown
// test for that value.
int SearchCols::getSelectedPackId() const
{
    const auto& pack = packColumn.selectedPack;
    return pack.hasProperty ("id") ? (int) pack["id"] : -1;
}

void SearchCols::moreClicked()
{
    if (libraryClient == nullptr)
        return;
    const int id = getSelectedPackId();
    const auto& query = libraryClient->searchQuery;
    // The next page fits the current listing in two cases: a text search with no pack id, or a
    // search-free query for the selected pack. With pack 7 selected and a query for pack 3, the
    // first page of pack 7 is requested instead.
    if ((id == -1 && query.search.isNotEmpty()) || (query.packId == id && query.search.isEmpty()))
        libraryClient->loadNextPage();
    else
        packColumn.exploreSelectedPack();
}

void SearchCols::downloadMedia (juce::ValueTree row)
{
    const auto url = getMediaUrl (row);
    if (libraryClient != nullptr && ! API_Adaptor::getLocalFileForUrl (url).existsAsFile())
        libraryClient->downloadToLocalFile (url);
}

void SearchCols::mouseDown (const juce::MouseEvent& e)
{
    const bool inspect = e.mods.isRightButtonDown() && sharedData.account.isAdminUser();

    for (int n = 0; n < presetColumn.items.size(); ++n)
    {
        auto* item = presetColumn.items[n];
        // The match is exact, so a click on a button inside a tile or row is not taken as a click
        // on the tile or row itself.
        if (e.originalComponent != item)
            continue;

        // Component n stands for child n of listTree, so both must keep the same order. The row's
        // parent is its list and the grandparent its pack.
        auto row = presetColumn.listTree.getChild (n);
        presetColumn.setFocusedItem (row);
        packColumn.selectPack (row.getParent().getParent());
        if (inspect)
            showTreeInspectorMenu (row);

        // The last 20 pixels act as a button: in a row 200 wide, x above 180 downloads a missing
        // file or buys one that is on disk.
        if (e.getEventRelativeTo (item).x > item->getWidth() - 20 && libraryClient != nullptr)
        {
            const auto file = API_Adaptor::getLocalFileForUrl (getMediaUrl (row));
            if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
                downloadMedia (row);
            else
            {
                const int id = row["id"];
                // The bought preview goes, so the full version is fetched in its place.
                auto bought = [file, boughtRow = row] (const RequestOutcome& outcome) mutable
                {
                    showMessageIfAny (outcome.message);
                    if (outcome.succeeded && file.getFileNameWithoutExtension().endsWith ("_p"))
                    {
                        file.deleteFile();
                        boughtRow.setProperty ("owned", true, nullptr);
                    }
                };
                if (row.hasProperty ("title"))
                    libraryClient->purchaseClip (id, bought);
                else
                    libraryClient->purchasePreset (id, bought);
            }
        }
        return;
    }

    for (auto* item : packColumn.items)
    {
        if (e.originalComponent != item)
            continue;

        const auto pack = item->packTree;
        packColumn.selectPack (pack);
        showPackList (pack);
        presetColumn.setFocusedItem ({});
        presetViewport.getVerticalScrollBar().setCurrentRangeStart (0.0);

        if (libraryClient != nullptr)
        {
            const int id = getSelectedPackId();
            const auto& q = libraryClient->searchQuery;
            const bool barShown = presetViewport.getVerticalScrollBar().isVisible();
            // Shown in three cases: another pack than the queried one is selected; the queried
            // pack has pages left but no scroll bar whose movement could load them; or a text
            // search has pages left.
            presetColumn.moreButton.setVisible ((id != q.packId && id != -1)
                                                || (! barShown && id == q.packId && q.page != q.pageCount)
                                                || (q.search.isNotEmpty() && q.page != q.pageCount));
        }
        if (inspect)
            showTreeInspectorMenu (pack);
        return;
    }
}

void SearchCols::mouseDoubleClick (const juce::MouseEvent& e)
{
    // The cast gives null for other components, which indexOf answers with -1.
    const int n = presetColumn.items.indexOf (dynamic_cast<PresetColumn::PresetItem*> (e.originalComponent));
    if (n < 0 || libraryClient == nullptr)
        return;

    auto row = presetColumn.listTree.getChild (n);
    if (libraryClient->searchQuery.kind == 2)
    {
        if (row.hasProperty ("name") && context.has_value())
            PresetBrowserQueries (context->presets).loadPreset (row["name"].toString());
        return;
    }

    const auto url = getMediaUrl (row);
    juce::File file;
    // A media link takes precedence; "path" is used when the link is empty, and only if absolute,
    // as juce::File expects.
    if (url.toString (true).isNotEmpty())
        file = API_Adaptor::getLocalFileForUrl (url);
    else if (row.hasProperty ("path") && juce::File::isAbsolutePath (row["path"].toString()))
        file = juce::File (row["path"].toString());

    if (file.existsAsFile())
    {
        if (context.has_value())
            context->model.loadClipFile (file.getFullPathName());
    }
    else
        downloadMedia (row);
}

void SearchCols::scrollBarMoved (juce::ScrollBar* bar, double)
{
    if (bar != &presetViewport.getVerticalScrollBar() || ! bar->isVisible() || libraryClient == nullptr)
        return;

    const auto total = (int) bar->getRangeLimit().getEnd();
    const auto visibleEnd = bar->getCurrentRange().getEnd();
    // Loads ahead when the view ends within 15 units of the bottom: with a total of 960, from 945
    // on. The isWorking test keeps a burst of scroll events from requesting further pages while
    // one is under way.
    if (total > 30 && visibleEnd + 15 >= total && ! libraryClient->isWorking())
    {
        if (packColumn.selectedPack.isValid())
            libraryClient->searchQuery.packId = packColumn.selectedPack["id"];
        libraryClient->loadNextPage();
    }
}

void SearchCols::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier&)
{
    // Trees compare by identity, so a change in a preset or clip row matches no tile.
    for (auto* item : packColumn.items)
        if (item->packTree == tree)
            item->requestPackImage();
}

void SearchCols::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    const auto packs = resultTree.getChildWithName ("packs");
    const auto sel = packColumn.selectedPack;

    if (parent == packs)
    {
        // Posted so that the columns change after the tree has finished its callback; the safe
        // pointer covers a view deleted before the message runs.
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<SearchCols> (this)] {
            if (safe != nullptr)
                safe->refreshColumns();
        });
    }
    else if (sel.isValid() && parent.getParent() == sel)
    {
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<PresetColumn> (&presetColumn), child] {
            if (safe != nullptr)
                safe->insertItem (child);
        });
    }
    else if (parent.hasType ("pack") && parent["name"] == child["pack"] && child["pack_id"] != parent["id"])
    {
        if (auto* library = sharedData.library.getLibraryManager(); library != nullptr && context.has_value())
        {
            // The row names this pack but carries a different "pack_id", so the id is looked up by
            // name; an answer without "id" leaves the row unchanged.
            const auto info = library->requestPackInfoByName (context->model.getProductName(), child["pack"].toString());
            if (info.hasProperty ("id"))
                child.setProperty ("pack_id", info["id"], nullptr);
        }
    }
}

void SearchCols::valueTreeRedirected (juce::ValueTree& tree)
{
    packColumn.removeAllChildren();
    packColumn.items.clear();
    packColumn.selectedPack = {};
    presetColumn.removeAllChildren();
    presetColumn.items.clear();
    presetColumn.focusedItem = {};

    // A copied handle has no listeners, so climbing to the root triggers no callbacks. If the root
    // differs from the given tree, the assignment below calls this method once more with the root,
    // and that call ends because nothing changes.
    auto root = tree;
    while (root.getParent().isValid())
        root = root.getParent();
    resultTree = root;
    repaint();
}
