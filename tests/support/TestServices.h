#pragma once

#include "frame/SharedProcessData.h"

#include <memory>

namespace plovix::test
{
// The process's services the tests build their processors and views with: one while any test
// object holds it, a fresh one after, as in a host that unloads every instance.
inline std::shared_ptr<SharedProcessData> sharedServices()
{
    return SharedProcessData::getInstance();
}
} // namespace plovix::test
