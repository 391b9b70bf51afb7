#pragma once

#include <JuceHeader.h>

#include "online/API_Adaptor.h"
#include "presets/PresetNotices.h"

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class LibraryReader;
class AudioScanner;
class PresetEntryIndex;
class PackInstallThread;

// The process's content library: the catalogs of samples, tracks, presets and packs, the library
// folders, the scanner that catalogues the audio files in them and the web client for catalog
// requests. Built by ContentLibrary::getLibraryManager; destroying it writes the catalog files.
//
// Threads: every change of a catalog tree runs on the message thread, or on a thread holding the
// message-manager lock, and under libraryLock. So processors and views that share a catalog's
// children on the message thread never see it change under them, and any thread may read the
// trees while holding libraryLock. Locks are always taken in that order: message manager, then
// libraryLock: a thread holding libraryLock alone must not call a function that edits. A scan
// holds them for one entry at a time, never for its whole run.
class LibraryManager : public juce::ChangeBroadcaster,
                       public juce::ChangeListener,
                       public juce::ValueTree::Listener,
                       public juce::ComponentListener
{
public:
    // The catalog requests carry the account's user; the account outlives the library.
    explicit LibraryManager (UserAccount& account);
    // Stops the reader and the scanner (signalled and waited for), then writes the catalog and
    // path-list files.
    ~LibraryManager() override;

    //==============================================================================
    // Look-ups. They never fail, except that a thread told to stop while it waits for the message
    // thread gets an invalid tree (and nothing is changed).

    // The presets catalog's child of the product (its name reduced to identifier characters),
    // created when missing.
    juce::ValueTree getCatalogChild (const juce::String& productName);
    // The first entry of a product's child of the presets catalog whose "name" is exactly the
    // name, found without a search through the list; invalid when there is none. Hold libraryLock.
    juce::ValueTree findPresetEntry (const juce::ValueTree& productCatalog, const juce::String& name);
    // The packs catalog's child whose type is the name, created when missing.
    juce::ValueTree getPacksChild (const juce::String& productName);
    // The sample or track entry whose "id", else "UID", is the id (samples first). Unknown ids get
    // a new "clip" entry in the samples catalog and an information request.
    juce::ValueTree getClip (int id);
    bool isClipOwned (int id);
    // Adds or updates the product's entry of a pack record that has an "id" and a "name"; a pack
    // of a new id replaces one of the same name.
    void addPack (const juce::String& productName, const juce::ValueTree& pack);
    // The product's pack of that name or id; when the catalog lacks it, an invalid tree and a
    // request whose reply fills the catalog later.
    juce::ValueTree requestPackInfoByName (const juce::String& productName, const juce::String& packName);
    juce::ValueTree requestPackInfoById (const juce::String& productName, int packId);

    // Whether a downloaded content pack was installed, told to whoever shows the user things.
    // One for the process, there before any library is built.
    static PresetNotices& getNotices();
    // Downloaded packs are installed on a thread of the library's own, one after another; true
    // once none waits or is being installed.
    bool waitForPackInstalls (int timeoutMs);

    //==============================================================================
    // Audio scanning.

    // Records the folder and starts a scan of every recorded folder plus the downloads folder.
    void setScanFolders (const juce::File& folder);
    // Makes these the library folders, empties the sample and track catalogs and scans them.
    void setLibraryFolders (const juce::Array<juce::File>& folders);
    // Catalogues one audio file as a sample (under a minute) or a track. Invalid for previews
    // ("*_p") and files no format can read.
    juce::ValueTree addAudioFile (const juce::File& file);
    // Add or refresh the file's entry and return the catalog's child.
    juce::ValueTree addSample (const juce::File& file);
    juce::ValueTree addTrack (const juce::File& file);
    // Fills the entry's missing descriptive properties from the audio file at its "path".
    void fillAudioInfo (juce::ValueTree& entry);

    // True while a scan runs. A scan needs the message thread for every entry it adds.
    bool isScanning() const;

    // Folder name whose files are never catalogued, and the marker of preview files.
    static inline const juce::String skippedFolderName { "Ostrevan Synth" };
    static inline const juce::String previewSuffix { "_p" };
    // Files of this many whole seconds or more are tracks.
    static constexpr int trackSeconds = 60;

    //==============================================================================
    // The path list ("settings" tree with a "PathList" child).
    void savePathList (juce::ValueTree settings);
    void loadPathList (juce::ValueTree settings);
    // Where a path list ("Settings") that cannot be read is moved before the library starts with
    // no folders: "Settings.bad", or a name beside it when that is taken.
    static juce::File getUnreadablePathListFile();
    // Every library folder, also those that are away; isOffline tells them apart.
    juce::Array<juce::File> getLibraryFolders() const;
    static bool isOffline (const juce::File& folder);

    // True once the reader has finished with the catalog files.
    bool haveCatalogsBeenRead() const { return catalogsRead.wait (0); }

    // The next local entry number ("UID").
    int getNextUid() const;

    // Replies of the library's web client: pack records, purchased clips and finished ".zip"
    // downloads, which are installed into the user support folder. Message thread.
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    // Downloads a content archive; only https addresses of the service's content hosts.
    void downloadContent (juce::URL url);

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { sendChangeMessage(); }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { sendChangeMessage(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { sendChangeMessage(); }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { sendChangeMessage(); }
    void valueTreeParentChanged (juce::ValueTree&) override { sendChangeMessage(); }
    void valueTreeRedirected (juce::ValueTree&) override { sendChangeMessage(); }

    // The one product whose packs the web service describes on its "pack/" paths; the packs of
    // every other product come from its "presets/" paths.
    static inline const juce::String packInfoProduct { "Corvantis" };

    static inline const juce::StringArray catalogNames { "Samples", "Tracks", "Presets", "Packs" };
    static constexpr int firstUid = 10000;

    //==============================================================================
    juce::ValueTree samples { "Samples" };
    juce::ValueTree tracks { "Tracks" };
    juce::ValueTree presets { "Presets" };
    juce::ValueTree packs { "Packs" };
    juce::ValueTree libraryTree { "Library" };
    juce::ValueTree searchResults;

    API_Adaptor adaptor;
    std::unique_ptr<juce::AudioThumbnailCache> thumbnailCache;
    juce::AudioFormatManager formatManager;
    // Guards the catalog trees, nextUid and the library folders.
    juce::CriticalSection libraryLock;

    // Guarded by libraryLock.
    int nextUid = firstUid;

private:
    friend class LibraryReader;
    friend class AudioScanner;

    // Holds the message-manager lock (unless this thread already has it) and then libraryLock.
    class CatalogEdit
    {
    public:
        explicit CatalogEdit (LibraryManager& library);
        ~CatalogEdit();
        bool wasGained() const { return gained; }

    private:
        LibraryManager& library;
        std::optional<juce::MessageManagerLock> messageLock;
        bool gained = false;

        JUCE_DECLARE_NON_COPYABLE (CatalogEdit)
    };

    // What is known of an audio file without touching the catalog.
    struct AudioFileInfo
    {
        bool readable = false;
        juce::int64 lengthInSamples = 0;
        double sampleRate = 0.0;
    };

    // What the reader made of a catalog file; the destructor writes a catalog back only when
    // that loses nothing.
    enum class CatalogState
    {
        unread,  // not reached, or the file could not be opened
        missing, // no file
        loaded,
        damaged  // the file does not hold a complete tree
    };

    AudioFileInfo readAudioInfo (const juce::File& file);
    juce::ValueTree storeSample (const juce::File& file, const AudioFileInfo& info);
    juce::ValueTree storeTrack (const juce::File& file, const AudioFileInfo& info);
    // The catalog's entry of the file (a new one of the type when missing), described, numbered
    // and listed, with the catalog held for the whole step.
    juce::ValueTree storeEntry (juce::ValueTree catalog, const juce::Identifier& type, const juce::File& file,
                                const std::function<void (juce::ValueTree&)>& describe);
    static void applyAudioInfo (juce::ValueTree& entry, const juce::File& file, const AudioFileInfo& info);
    void numberEntry (juce::ValueTree& entry);
    // The lowest number no sample or track carries.
    int freeUid() const;
    // A stored "UID" as a number, whatever the file holds there.
    static juce::int64 uidOf (const juce::var& value);

    juce::ValueTree findPack (const juce::String& productName, const juce::Identifier& property, const juce::var& value);

    void startScan (const juce::StringArray& folders);
    void stopScanner();
    juce::StringArray recordScanFolder (const juce::File& folder);

    // Called by the reader with each catalog it read (or found damaged or missing).
    void installCatalog (int index, CatalogState state, const juce::ValueTree& loaded);
    void continueUidsFrom (const juce::ValueTree& catalog);
    void readPathListFile();
    void writeCatalogFiles();
    bool shouldWriteCatalog (int index) const;
    juce::ValueTree getCatalog (int index) const;

    void registerWithAdaptor();
    void handleReply (const ApiReply& reply);
    // A finished download: its reply is removed, and a ".zip" is handed to packInstalls, which
    // installs (or refuses) and then deletes it.
    void installDownloadedArchive (const ApiReply& reply);
    std::unique_ptr<PackInstallThread> packInstalls;

    juce::Array<juce::File> libraryFolders;
    // A path list that could not be read nor moved aside: never written over.
    bool pathListKept = false;
    // Numbers of entries that setLibraryFolders removed, by path, so a rescanned file keeps its own.
    std::map<juce::String, int> retiredUids;

    std::array<std::atomic<CatalogState>, 4> catalogStates;
    juce::WaitableEvent catalogsRead { true };
    std::unique_ptr<LibraryReader> reader;

    mutable juce::CriticalSection scannerLock;
    std::unique_ptr<AudioScanner> scanner;
    std::unique_ptr<PresetEntryIndex> presetIndex;

    JUCE_DECLARE_WEAK_REFERENCEABLE (LibraryManager)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibraryManager)
};
