// The catalog files and the path list of the content library, and the reader that loads them.
#include "presets/LibraryManager.h"

#include "platform/FileReplacement.h"
#include "platform/SharedGlobals.h"
#include "platform/StateReader.h"
#include "presets/LibraryReader.h"

#include <limits>

namespace
{
// An empty folder in the file's place is removed; a folder with content is left alone and the
// file not written.
void writeLibraryFile (const juce::String& name, const juce::ValueTree& tree)
{
    const auto file = libraryFolder.getChildFile (name);
    if (file.isDirectory())
        file.deleteFile();

    juce::MemoryOutputStream stream;
    tree.writeToStream (stream);
    replaceFileAtomically (file, stream.getMemoryBlock(), false);
}

bool isIndexOfProductCatalogs (int index)
{
    return index >= 2;
}

// The product children that processors already share stay the same trees and take the stored
// content; products that only the file knows are appended.
void mergeProductChildren (juce::ValueTree catalog, const juce::ValueTree& loaded)
{
    catalog.copyPropertiesFrom (loaded, nullptr);
    for (const auto& storedChild : loaded)
    {
        if (auto existing = catalog.getChildWithName (storedChild.getType()); existing.isValid())
            existing.copyPropertiesAndChildrenFrom (storedChild, nullptr);
        else
            catalog.appendChild (storedChild.createCopy(), nullptr);
    }
}
} // namespace

//==============================================================================
LibraryReader::LibraryReader (LibraryManager& owner)
    : juce::Thread ("Library Reader"), libraryTree (owner.libraryTree), library (&owner)
{
    startThread();
}

LibraryReader::~LibraryReader()
{
    stop();
}

void LibraryReader::stop()
{
    signalThreadShouldExit();
    waitForThreadToExit (-1);
}

void LibraryReader::run()
{
    using State = LibraryManager::CatalogState;

    bool finished = true;
    for (int i = 0; i < LibraryManager::catalogNames.size(); ++i)
    {
        if (threadShouldExit())
        {
            finished = false;
            break;
        }

        const auto file = libraryFolder.getChildFile (LibraryManager::catalogNames[i]);
        if (! file.existsAsFile())
        {
            library->installCatalog (i, State::missing, {});
            continue;
        }

        // A file that cannot be opened is left alone, and not written over at shutdown.
        juce::FileInputStream in (file);
        if (! in.openedOk())
            continue;

        juce::MemoryBlock data;
        in.readIntoMemoryBlock (data);
        const auto tree = StateReader::readTreeStream (data.getData(), data.getSize());
        library->installCatalog (i, tree.isValid() ? State::loaded : State::damaged, tree);
    }

    if (finished)
    {
        // Sent holding the message thread, so a listener that the message thread adds right after
        // building the library hears it even when there was nothing to load.
        const LibraryManager::CatalogEdit edit (*library);
        if (edit.wasGained())
            library->sendChangeMessage();
    }
    library->catalogsRead.signal();
}

//==============================================================================
void LibraryManager::installCatalog (int index, CatalogState state, const juce::ValueTree& loaded)
{
    if (state != CatalogState::loaded)
    {
        catalogStates[(size_t) index] = state;
        return;
    }

    const CatalogEdit edit (*this);
    if (! edit.wasGained())
        return;

    auto catalog = getCatalog (index);
    if (isIndexOfProductCatalogs (index))
        mergeProductChildren (catalog, loaded);
    else
        catalog.copyPropertiesAndChildrenFrom (loaded, nullptr);

    if (! isIndexOfProductCatalogs (index))
        continueUidsFrom (catalog);
    catalogStates[(size_t) index] = state;
}

void LibraryManager::continueUidsFrom (const juce::ValueTree& catalog)
{
    // Numbers go on after the stored counter and after every number in use, up to the end of
    // the range, where numbering takes the numbers left free.
    auto next = juce::jmax ((juce::int64) nextUid, uidOf (catalog.getProperty ("UID", firstUid)));
    for (const auto& entry : catalog)
        if (entry.hasProperty ("UID"))
            next = juce::jmax (next, uidOf (entry["UID"]) + 1);
    nextUid = (int) juce::jlimit ((juce::int64) 1, (juce::int64) std::numeric_limits<int>::max(), next);
}

bool LibraryManager::shouldWriteCatalog (int index) const
{
    switch (catalogStates[(size_t) index].load())
    {
        case CatalogState::loaded:
        case CatalogState::missing:
            return true;
        case CatalogState::damaged:
        {
            // A damaged file is replaced only by something new, never by an empty catalog.
            const juce::ScopedLock sl (libraryLock);
            return getCatalog (index).getNumChildren() > 0;
        }
        case CatalogState::unread:
            break;
    }
    return ! libraryFolder.getChildFile (catalogNames[index]).exists();
}

void LibraryManager::writeCatalogFiles()
{
    for (int i = 0; i < catalogNames.size(); ++i)
    {
        if (! shouldWriteCatalog (i))
            continue;

        juce::ValueTree copy;
        {
            const juce::ScopedLock sl (libraryLock);
            copy = getCatalog (i).createCopy();
        }
        writeLibraryFile (catalogNames[i], copy);
    }

    if (pathListKept)
        return;
    juce::ValueTree settings ("settings");
    savePathList (settings);
    writeLibraryFile ("Settings", settings);
}

//==============================================================================
void LibraryManager::readPathListFile()
{
    const auto file = libraryFolder.getChildFile ("Settings");
    if (! file.existsAsFile())
        file.create();

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return;

    juce::MemoryBlock data;
    in.readIntoMemoryBlock (data);
    const auto settings = StateReader::readTreeStream (data.getData(), data.getSize());
    if (data.getSize() > 0 && ! settings.hasType ("settings"))
    {
        // A list that cannot be read is kept aside for whoever can mend it, as the user file is:
        // the next shutdown writes the library's list, empty or not, in its place.
        // One that cannot be moved stays, and is not written over.
        if (! file.moveFileTo (getUnreadablePathListFile()))
            pathListKept = true;
    }
    loadPathList (settings);
}

juce::File LibraryManager::getUnreadablePathListFile()
{
    const auto aside = libraryFolder.getChildFile ("Settings.bad");
    return aside.exists() ? aside.getNonexistentSibling (false) : aside;
}

void LibraryManager::savePathList (juce::ValueTree settings)
{
    auto pathList = settings.getOrCreateChildWithName ("PathList", nullptr);
    for (const auto& folder : getLibraryFolders())
        pathList.appendChild (juce::ValueTree ("pathType", { { "path", folder.getFullPathName() } }), nullptr);
}

void LibraryManager::loadPathList (juce::ValueTree settings)
{
    const auto pathList = settings.getChildWithName ("PathList");
    juce::Array<juce::File> found;
    for (const auto& entry : pathList)
    {
        const auto path = entry["path"].toString();
        // Only absolute paths name a folder. One that is away (a drive not mounted now) stays in
        // the list, offline, until the user removes it.
        if (juce::File::isAbsolutePath (path))
            found.addIfNotAlreadyThere (juce::File (path));
    }

    const juce::ScopedLock sl (libraryLock);
    libraryFolders.addArray (found);
}

bool LibraryManager::isOffline (const juce::File& folder)
{
    return ! folder.isDirectory();
}

juce::Array<juce::File> LibraryManager::getLibraryFolders() const
{
    const juce::ScopedLock sl (libraryLock);
    return libraryFolders;
}
