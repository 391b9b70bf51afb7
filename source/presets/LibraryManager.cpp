/*
 * Sets the content library up and closes it down, and looks up or adds catalog entries. The
 * constructor joins the four catalogs in one tree, starts the reader on them, then loads the path
 * list, registers for web replies and starts a scan; the destructor ends this work before it
 * writes the files. Look-ups that may create an entry run inside a CatalogEdit, which takes the
 * message-manager lock and then libraryLock. A clip or pack the catalogs lack is requested through
 * the adaptor, and the caller returns without waiting for the reply.
 */
#include "presets/LibraryManager.h"

#include "platform/SharedGlobals.h"
#include "online/OnlineSettings.h"
#include "presets/AudioScanner.h"
#include "presets/LibraryReader.h"
#include "presets/PackInstallThread.h"
#include "presets/PresetEntryIndex.h"
#include "parameters/MakeIdentifier.h"

#include <cmath>

namespace
{
// An identifier cannot be empty.
juce::Identifier catalogChildType (const juce::String& name)
{
    return name.isEmpty() ? juce::Identifier ("noname") : juce::Identifier (name);
}

juce::File samplesFolder()
{
    return userSupportFolder.getChildFile ("Samples");
}

// Runs the function while holding the message-manager lock, unless this thread has it already.
// False when it could not be gained (this thread was asked to stop, or there is no message thread).
template <typename Function>
bool withMessageManagerLocked (Function&& function)
{
    if (juce::MessageManager::existsAndIsLockedByCurrentThread())
    {
        function();
        return true;
    }
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return false;

    // A juce::Thread can be told to stop while it waits here; for any other thread the pointer is
    // null and the wait has no such way out.
    const juce::MessageManagerLock lock (juce::Thread::getCurrentThread());
    if (! lock.lockWasGained())
        return false;
    function();
    return true;
}
} // namespace

//==============================================================================
LibraryManager::CatalogEdit::CatalogEdit (LibraryManager& owner) : library (owner)
{
    // With no message manager at all, libraryLock alone is taken and the edit goes ahead, unlike
    // withMessageManagerLocked(), which then gives up.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr
        && ! juce::MessageManager::existsAndIsLockedByCurrentThread())
    {
        messageLock.emplace (juce::Thread::getCurrentThread());
        if (! messageLock->lockWasGained())
            return;
    }
    library.libraryLock.enter();
    gained = true;
}

LibraryManager::CatalogEdit::~CatalogEdit()
{
    // libraryLock is released here and messageLock afterwards, when the members are destroyed: the
    // reverse of the order in which they were taken.
    if (gained)
        library.libraryLock.exit();
}

//==============================================================================
LibraryManager::LibraryManager (UserAccount& account)
    : adaptor (account),
      thumbnailCache (std::make_unique<juce::AudioThumbnailCache> (40))
{
    for (auto& state : catalogStates)
        state = CatalogState::unread;

    const auto sampleDownloads = samplesFolder().getChildFile ("Downloads");
    sampleDownloads.createDirectory();

    presetIndex = std::make_unique<PresetEntryIndex> (presets);

    // Each inserted at the front: the order becomes Packs, Presets, Samples, Tracks.
    for (const auto& catalog : { tracks, samples, presets, packs })
        libraryTree.addChild (catalog, 0, nullptr);

    nextUid = (int) uidOf (samples.getProperty ("UID", firstUid));

    // The reader's thread starts in its constructor, so the trees, their states and nextUid are
    // set before this line.
    reader = std::make_unique<LibraryReader> (*this);
    packInstalls = std::make_unique<PackInstallThread> ("Pack Install");

    formatManager.registerBasicFormats();
    searchResults = juce::ValueTree ("searchResults");

    readPathListFile();

    // Registering comes before the request, so that a listener is already in place for the reply
    // when the lock could be gained.
    registerWithAdaptor();
    auto product = getProductDisplayName();
    adaptor.listPacks (product);
    setScanFolders (sampleDownloads);
}

LibraryManager::~LibraryManager()
{
    // A registration still queued by registerWithAdaptor() now finds a null pointer instead of a
    // library that is being destroyed.
    masterReference.clear();
    // An install under way stops (and undoes itself) first; the waiting ones are dropped.
    packInstalls.reset();

    // The reader fills the trees and their states, so it must have ended before the catalogs are
    // written below.
    reader->stop();
    withMessageManagerLocked ([this] { adaptor.removeChangeListener (this); });
    stopScanner();

    // A plain file at this path would keep createDirectory() from making the folder.
    if (libraryFolder.existsAsFile())
        libraryFolder.deleteFile();
    libraryFolder.createDirectory();

    {
        const juce::ScopedLock sl (libraryLock);
        samples.setProperty ("UID", nextUid, nullptr);
        tracks.setProperty ("UID", nextUid, nullptr);
    }
    writeCatalogFiles();
}

void LibraryManager::registerWithAdaptor()
{
    // The replies' change messages come on the message thread.
    if (withMessageManagerLocked ([this] { adaptor.addChangeListener (this); }))
        return;

    // Nothing waits for the replies, so the message thread may register the library later.
    juce::MessageManager::callAsync ([weak = juce::WeakReference<LibraryManager> (this)]
    {
        if (auto* library = weak.get())
            library->adaptor.addChangeListener (library);
    });
}

// A double is cut to a whole number within the limits: 12.7 gives 12, 1e20 gives 1e15, and NaN or
// infinity gives 0. Text is read up to its first non-digit, so "10042" gives 10042, while a
// missing value or text without leading digits gives 0.
juce::int64 LibraryManager::uidOf (const juce::var& value)
{
    // A double out of range must not reach an integer conversion.
    if (value.isDouble())
    {
        const auto d = (double) value;
        return std::isfinite (d) ? (juce::int64) juce::jlimit (-1.0e15, 1.0e15, d) : 0;
    }
    return value.isInt() || value.isInt64() || value.isBool() ? (juce::int64) value : value.toString().getLargeIntValue();
}

int LibraryManager::getNextUid() const
{
    const juce::ScopedLock sl (libraryLock);
    return nextUid;
}

// The index follows the order of catalogNames, not that of the children of libraryTree, where
// Packs come first.
juce::ValueTree LibraryManager::getCatalog (int index) const
{
    switch (index)
    {
        case 0: return samples;
        case 1: return tracks;
        case 2: return presets;
        case 3: return packs;
        default: return {};
    }
}

//==============================================================================
juce::ValueTree LibraryManager::getCatalogChild (const juce::String& productName)
{
    const CatalogEdit edit (*this);
    if (! edit.wasGained())
        return {};
    return presets.getOrCreateChildWithName (catalogChildType (makeIdentifier (productName)), nullptr);
}

juce::ValueTree LibraryManager::findPresetEntry (const juce::ValueTree& productCatalog, const juce::String& name)
{
    return presetIndex->find (productCatalog, name);
}

juce::ValueTree LibraryManager::getPacksChild (const juce::String& productName)
{
    const CatalogEdit edit (*this);
    if (! edit.wasGained())
        return {};
    // The name is used as it stands here, while getCatalogChild() reduces it first, so one product
    // can have differently named children in the two catalogs.
    return packs.getOrCreateChildWithName (catalogChildType (productName), nullptr);
}

juce::ValueTree LibraryManager::getClip (int id)
{
    juce::ValueTree clip ("clip");
    {
        const CatalogEdit edit (*this);
        if (! edit.wasGained())
            return {};

        // Both properties are tried in samples before tracks: for 10005, a sample whose "UID" is
        // 10005 wins over a track whose "id" is 10005.
        for (const auto& catalog : { samples, tracks })
            for (const auto* property : { "id", "UID" })
                if (auto found = catalog.getChildWithProperty (property, id); found.isValid())
                    return found;

        // The bare entry is listed before the request goes out, so a second call for the same id
        // finds it and sends no further request.
        clip.setProperty ("id", id, nullptr);
        samples.appendChild (clip, nullptr);
    }
    adaptor.requestAudioInfoById (id, false, false);
    return clip;
}

bool LibraryManager::isClipOwned (int id)
{
    // getClip() may need the message-manager lock, so it has to run before libraryLock is taken.
    // An unknown clip is added by this call and counts as not owned.
    const auto clip = getClip (id);
    const juce::ScopedLock sl (libraryLock);
    return (bool) clip.getProperty ("owned", false);
}

void LibraryManager::addPack (const juce::String& productName, const juce::ValueTree& pack)
{
    if (! pack.hasProperty ("id") || ! pack.hasProperty ("name"))
        return;

    // Held across the look-up, removal and insertion, so no reader sees a half-replaced pack.
    // getPacksChild() opens a second edit inside this one, which works because the thread may
    // enter both locks again.
    const CatalogEdit edit (*this);
    if (! edit.wasGained())
        return;

    auto productPacks = getPacksChild (productName);
    auto entry = productPacks.getChildWithProperty ("id", pack["id"]);
    if (! entry.isValid())
    {
        // If the list has id 7 named "A" and the record is id 9 named "A", entry 7 goes and a new
        // one is appended. Without a namesake the child is invalid and nothing is removed.
        productPacks.removeChild (productPacks.getChildWithProperty ("name", pack["name"]), nullptr);
        entry = juce::ValueTree ("pack");
        productPacks.appendChild (entry, nullptr);
    }
    // Properties the record lacks are removed from the entry as well, and the record's children
    // are not copied.
    entry.copyPropertiesFrom (pack, nullptr);
}

juce::ValueTree LibraryManager::findPack (const juce::String& productName, const juce::Identifier& property, const juce::var& value)
{
    const CatalogEdit edit (*this);
    if (! edit.wasGained())
        return {};
    return getPacksChild (productName).getChildWithProperty (property, value);
}

juce::ValueTree LibraryManager::requestPackInfoByName (const juce::String& productName, const juce::String& packName)
{
    auto pack = findPack (productName, "name", packName);
    if (! pack.isValid())
    {
        if (productName == packInfoProduct)
            adaptor.requestPackInfoByName (packName);
        else
            adaptor.requestPackByName (productName, packName);
    }
    return pack;
}

juce::ValueTree LibraryManager::requestPackInfoById (const juce::String& productName, int packId)
{
    auto pack = findPack (productName, "id", packId);
    if (! pack.isValid())
    {
        if (productName == packInfoProduct)
            adaptor.requestPackInfoById (packId);
        else
            adaptor.requestPackById (packId);
    }
    // Still invalid after a request: the caller must look the pack up again once the catalog has
    // changed.
    return pack;
}
