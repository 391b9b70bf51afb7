#pragma once

#include <csignal>
#include <sys/resource.h>

namespace plovix::test
{
// While it lives, the file system refuses writes past the given size, so a write fails half-way
// (a read-only folder would not stop root). The signal such a write raises is ignored.
class FileSizeLimit
{
public:
    explicit FileSizeLimit (rlim_t bytes)
    {
        std::signal (SIGXFSZ, SIG_IGN);
        ::getrlimit (RLIMIT_FSIZE, &old);
        auto small = old;
        small.rlim_cur = bytes;
        applied = ::setrlimit (RLIMIT_FSIZE, &small) == 0;
    }

    ~FileSizeLimit() { ::setrlimit (RLIMIT_FSIZE, &old); }

    bool applied = false;

private:
    rlimit old {};
};
} // namespace plovix::test
