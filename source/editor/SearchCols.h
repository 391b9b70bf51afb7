#pragma once

#include <JuceHeader.h>

#include "editor/EditorContext.h"
#include "ui_kit/ColourShiftingComponent.h"

#include <memory>
#include <optional>

class API_Adaptor;
class SharedProcessData;

// A result row's media link: its "asset" child's download link, else its preview link; a row
// with an "asset" child never falls back to its own links.
juce::URL getMediaUrl (const juce::ValueTree& row);

// A read-only pop-up of a tree's properties, its children's in sub-menus (staff accounts).
void showTreeInspectorMenu (juce::ValueTree tree);
juce::PopupMenu makeTreeInspectorMenu (const juce::ValueTree& tree);

// The browser's two-column view: the packs of the result tree on the left, the rows of the
// selected pack on the right. It handles every click inside both columns: selecting packs,
// focusing rows, paging, loading, downloading and buying. Message thread: the result tree is only
// changed there, so its listener callbacks run there too.
class SearchCols : public ColourShiftingComponent,
                   public juce::ScrollBar::Listener,
                   public juce::ValueTree::Listener
{
public:
    // The packs of the results, the selected one as a square tile, the others at half height.
    class PackColumn : public ColourShiftingComponent
    {
    public:
        // One pack tile: artwork at half opacity, name, and on the selected tile the count, the
        // price and the Explore / Download / Unlock buttons. Staff accounts drop images on it to
        // upload the pack's artwork.
        class PackItem : public ColourShiftingComponent,
                         public juce::FileDragAndDropTarget
        {
        public:
            PackItem (juce::ValueTree pack, SharedProcessData& services);

            // Forgets the loaded artwork and fetches its file when it is not on disk.
            void requestPackImage();
            void explore();
            void downloadInstaller();

            juce::String getDisplayName() const;
            // "$4.99", "$12", or "FREE" for 0 or a missing price.
            juce::String getPriceText() const;
            // "preset_count", or the rows under "presets" when that is 0 or missing.
            int getPresetCount() const;
            bool isAllOrUser() const;

            void resized() override;
            void paint (juce::Graphics&) override;

            bool isInterestedInFileDrag (const juce::StringArray& files) override;
            void filesDropped (const juce::StringArray& files, int x, int y) override;

            SharedProcessData& sharedData;
            juce::ValueTree packTree;
            juce::String imagePath;
            juce::Image packImage;
            juce::DrawableButton viewButton { "view", juce::DrawableButton::ImageFitted };
            juce::DrawableButton buyButton { "buy", juce::DrawableButton::ImageFitted };
            juce::DrawableButton downloadButton { "download", juce::DrawableButton::ImageFitted };
            API_Adaptor* libraryClient = nullptr;
            bool isSelected = false;

        private:
            void loadArtwork();
            juce::String getArtworkLink() const;

            // Set by requestPackImage, so a missing picture is fetched once, not at every paint.
            bool artworkRequested = false;

            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PackItem)
        };

        explicit PackColumn (SharedProcessData& servicesToUse) : services (servicesToUse) {}

        // Adds a tile for every pack whose name is not shown yet; never removes one.
        void updatePacks (juce::ValueTree packs);
        void selectPack (juce::ValueTree pack);
        // Asks the service for the first page of the selected pack's contents.
        void exploreSelectedPack();

        void resized() override;
        void paint (juce::Graphics&) override {}

        juce::ValueTree selectedPack;
        juce::OwnedArray<PackItem> items;

    private:
        SharedProcessData& services;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PackColumn)
    };

    // The rows of the selected pack, 24 px apart, followed by the "more" button for the next page.
    class PresetColumn : public ColourShiftingComponent
    {
    public:
        // One result row: its title, whether its media is on disk, online only or gone, a play
        // marker when it has a preview, and for clips whether they are owned or can be bought.
        // Clicks are handled by the columns' owner; the row only fades and drags.
        class PresetItem : public ColourShiftingComponent,
                           public juce::Timer,
                           public juce::DragAndDropContainer
        {
        public:
            PresetItem (juce::ValueTree row, SharedProcessData& services);

            // The file the row's media lies in, empty when there is none on disk.
            juce::File findLocalFile() const;
            // The icon at the right edge, -1 for none.
            int getStoreIconId() const;
            bool showsPlayMarker() const;
            // The fill: the theme's tone, black or red when the media is missing, brightened by
            // focus and hover. Starts the fade when the mouse is over the row.
            juce::Colour getFillColour();

            void paint (juce::Graphics&) override;
            void mouseDown (const juce::MouseEvent&) override {}
            void mouseDrag (const juce::MouseEvent&) override;
            void resized() override {}
            void timerCallback() override;

            juce::Image createDragImage (const juce::String& text) const;
            juce::String getDragPayload() const;

            juce::ValueTree itemTree;
            int fadeStep = 100;
            SharedProcessData& sharedData;
            bool isFocused = false;

            // Tests stand in for the mouse with these.
            std::function<bool()> isHovered = [this] { return isMouseOver (false); };
            std::function<juce::Point<int>()> hoverPosition = [this] { return getMouseXYRelative(); };

        private:
            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetItem)
        };

        explicit PresetColumn (SharedProcessData& services);

        // Shows the list's rows, reusing the rows already there.
        void showItems (juce::ValueTree list);
        // A row added to the shown list; one without a parent, of another list or shown already
        // is ignored.
        void insertItem (juce::ValueTree row);
        void setFocusedItem (juce::ValueTree row);
        // Alias kept for the callers that name the current row.
        void setCurrentItem (juce::ValueTree row) { setFocusedItem (row); }
        // The row component showing the tree, or nullptr.
        PresetItem* findItem (const juce::ValueTree& row) const;

        void resized() override;
        void paint (juce::Graphics&) override {}

        juce::ValueTree listTree;
        juce::ValueTree focusedItem;
        juce::TextButton moreButton { {}, {} };
        juce::OwnedArray<PresetItem> items;

    private:
        SharedProcessData& services;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetColumn)
    };

    // The context is copied; none for columns shown without an instance.
    SearchCols (const EditorContext* context, SharedProcessData& services);
    ~SearchCols() override;

    void setResultTree (juce::ValueTree tree);
    // Adds the packs not shown yet and shows the selected pack's rows.
    void refreshColumns();
    // Starts the download of the row's media when it is not on disk.
    void downloadMedia (juce::ValueTree row);
    // The "more" button: the next page of the current listing, else the selected pack's first.
    void moreClicked();
    int getSelectedPackId() const;

    void resized() override;
    void paint (juce::Graphics&) override {}
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void scrollBarMoved (juce::ScrollBar*, double) override;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeRedirected (juce::ValueTree&) override;

    std::optional<EditorContext> context;
    SharedProcessData& sharedData;
    API_Adaptor* libraryClient = nullptr;
    juce::ValueTree resultTree;
    PackColumn packColumn;
    PresetColumn presetColumn;
    juce::Viewport packViewport, presetViewport;

private:
    void showPackList (const juce::ValueTree& pack);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchCols)
};
