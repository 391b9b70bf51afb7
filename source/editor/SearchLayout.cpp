#include "editor/SearchLayout.h"

#include "frame/InternalPlugin.h"
#include "frame/MySharedData.h"
#include "presets/LibraryManager.h"

SearchLayout::SearchLayout (InternalPlugin* pluginToSearch)
    : sharedData (MySharedData::getInstance()),
      table (results),
      plugin (pluginToSearch)
{
    jassert (plugin != nullptr);
    setName ("search layout");

    if (auto* library = sharedData->getLibraryManager())
        libraryClient = &library->adaptor;

    addAndMakeVisible (table);
    table.setColumns ({ "name", "user_name" });

    if (libraryClient != nullptr)
    {
        libraryClient->searchQuery.productName = plugin->getName();
        libraryClient->addChangeListener (this);
    }
    table.addChangeListener (this);
    focused = table.focusedItem;
    focused.addListener (this);

    if (libraryClient != nullptr)
    {
        libraryClient->searchQuery.kind = 2;
        if (plugin->getName() == LibraryManager::packInfoProduct)
        {
            showModeButton = true;
            libraryClient->searchQuery.kind = 0;
        }
    }

    refreshSearch();
    updateModeButton();
}

SearchLayout::~SearchLayout()
{
    if (libraryClient != nullptr)
        libraryClient->removeChangeListener (this);
    table.removeChangeListener (this);
    focused.removeListener (this);

    ++buildGeneration;
    searchThread.signalThreadShouldExit();
    // A build stops between two entries once told to; it is never killed.
    searchThread.waitForThreadToExit (-1);
}

void SearchLayout::refreshSearch()
{
    resetResults();
    buildLocalResults();
    if (libraryClient != nullptr)
        libraryClient->runSearch (ApiSearchQuery (libraryClient->searchQuery));
    updateModeButton();
}

void SearchLayout::updateModeButton()
{
    resized();
}

void SearchLayout::resized()
{
    table.setBounds (getLocalBounds());
}
