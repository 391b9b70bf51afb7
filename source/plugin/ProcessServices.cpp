#include "plugin/ProcessServices.h"

#include "ui_kit/DisplayWindow.h"
#include "ui_kit/StyleSheet.h"

namespace
{
// What the user interface needs once the process shows the product: a fresh default look, so no
// component paints without one, and the pop-ups for texts queued on other threads.
void startUserInterface()
{
    makeStyleSheetTheDefault();
    DisplayWindow::startMessagePump();
}
} // namespace

std::shared_ptr<SharedProcessData> ProcessServices::getInstance()
{
    static juce::CriticalSection lock;
    static std::weak_ptr<SharedProcessData> instance;

    const juce::ScopedLock sl (lock);
    if (auto live = instance.lock())
        return live;

    startUserInterface();
    auto created = std::make_shared<SharedProcessData>();
    instance = created;
    return created;
}
