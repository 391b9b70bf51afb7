/*
 * Hands callers the same object while somebody owns it; once the last owner lets go, the next call
 * creates another.
 */
#include "parameters/ProcessTransport.h"

#include <mutex>

std::shared_ptr<ProcessTransport> ProcessTransport::getInstance()
{
    static std::mutex lock;
    static std::weak_ptr<ProcessTransport> instance;

    const std::scoped_lock sl (lock);
    if (auto live = instance.lock())
        return live;

    auto created = std::make_shared<ProcessTransport>();
    instance = created;
    return created;
}
