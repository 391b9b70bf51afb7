#include "frame/SharedProcessData.h"

#include "online/AutoUpdater.h"
#include "parameters/MakeIdentifier.h"
#include "platform/CrashLogWriter.h"
#include "platform/ProductIdentity.h"
#include "platform/StateReader.h"

SharedProcessData::SharedProcessData()
    : library (account)
{
    online = true;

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
