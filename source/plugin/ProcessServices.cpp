#include "plugin/ProcessServices.h"

std::shared_ptr<SharedProcessData> ProcessServices::getInstance()
{
    static juce::CriticalSection lock;
    static std::weak_ptr<SharedProcessData> instance;

    const juce::ScopedLock sl (lock);
    if (auto live = instance.lock())
        return live;

    auto created = std::make_shared<SharedProcessData>();
    instance = created;
    return created;
}
