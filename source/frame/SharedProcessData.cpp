#include "frame/SharedProcessData.h"

#include "frame/EditorFactory.h"
#include "online/AutoUpdater.h"
#include "parameters/MakeIdentifier.h"
#include "platform/CrashLogWriter.h"
#include "platform/ProductIdentity.h"
#include "platform/StateReader.h"

namespace
{
struct InstanceHolder
{
    // Re-entrant: something built during construction may ask for the instance again.
    juce::CriticalSection lock;
    std::weak_ptr<SharedProcessData> instance;
};
} // namespace

//==============================================================================
std::shared_ptr<SharedProcessData> SharedProcessData::getInstance()
{
    static InstanceHolder holder;

    const juce::ScopedLock sl (holder.lock);
    if (auto live = holder.instance.lock())
        return live;

    // Published before the heavy part of construction runs, so a nested request on this thread
    // gets this instance instead of building another; other threads wait on the lock.
    std::shared_ptr<SharedProcessData> created (new SharedProcessData());
    holder.instance = created;
    created->initialise();
    return created;
}

SharedProcessData::SharedProcessData()
{
    online = true;
}

void SharedProcessData::initialise()
{
    EditorFactory::call (EditorFactory::get().startProcess);

    autoUpdater = std::make_unique<AutoUpdater>();

    crashLog.installed = plovix::platform::installCrashLogWriter (userSupportFolder.getChildFile ("crashLog"));

    account.loadUserData();
    getProductSettings().setProperty ("version", (double) ProductIdentity::storedVersionNumber(), nullptr);
    // Off this thread: a host builds its first instance here, and a pack may be large.
    library.startInstallingPendingPacks();
}

SharedProcessData::~SharedProcessData()
{
    autoUpdater.reset();
    account.saveUserData();
}

SharedProcessData::CrashLogInstallation::~CrashLogInstallation()
{
    if (installed)
        plovix::platform::removeCrashLogWriter();
}

//==============================================================================
juce::ValueTree SharedProcessData::getProductSettings()
{
    return account.userData.getOrCreateChildWithName (makeIdentifier (getProductName()), nullptr);
}

juce::ValueTree SharedProcessData::readSettingsFile (const juce::String& name)
{
    if (name.isEmpty())
        return {};
    // A damaged or foreign file gives an invalid tree instead of a half-read one.
    return StateReader::readTreeFile (midiMapsFolder.getChildFile (name));
}
