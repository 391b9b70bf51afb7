/*
 * Replaces a file's content in one step and creates empty files, with one implementation on POSIX
 * descriptors and another on JUCE's file classes for Windows. In both, a replacement is written in
 * full to a temporary file, flushed and checked for errors before it takes the target's name.
 */
#include "platform/FileReplacement.h"

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <cstdio>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

#include <vector>

#if ! JUCE_WINDOWS

namespace
{
// A write may take fewer bytes than asked: if 4 of 10 are taken, the next call starts at data + 4
// with 6 left.
bool writeAll (int fd, const char* data, size_t numBytes)
{
    while (numBytes > 0)
    {
        const auto written = ::write (fd, data, numBytes);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        numBytes -= (size_t) written;
    }
    return true;
}
} // namespace

bool replaceFileAtomically (const juce::File& target, const void* data, size_t numBytes, bool ownerOnly)
{
    if (target.isDirectory() || ! target.getParentDirectory().createDirectory())
        return false;

    // The temporary name is the target's, shortened so that it stays a legal name itself (at
    // most 255 bytes) even when the target's name is near that limit.
    auto stem = target.getFileName();
    // Dropping whole characters never splits a UTF-8 sequence; 200 bytes plus the dot and
    // ".XXXXXX" make at most 208.
    while (stem.getNumBytesAsUTF8() > 200)
        stem = stem.dropLastCharacters (1);
    const auto pattern = target.getParentDirectory()
                             .getChildFile ("." + stem + ".XXXXXX")
                             .getFullPathName()
                             .toStdString();
    // mkstemp fills in the X's in place, so it needs a writable, null-terminated copy, which then
    // names the file for rename and unlink.
    std::vector<char> tempPath (pattern.begin(), pattern.end());
    tempPath.push_back (0);

    const int fd = ::mkstemp (tempPath.data()); // created 0600
    if (fd < 0)
        return false;

    // Synced before the rename, or a power loss could leave the target's name on incomplete data.
    bool ok = (ownerOnly || ::fchmod (fd, 0644) == 0)
              && writeAll (fd, static_cast<const char*> (data), numBytes)
              && ::fsync (fd) == 0;
    // close stands first so that the descriptor is released even after a failure.
    ok = (::close (fd) == 0) && ok;
    ok = ok && ::rename (tempPath.data(), target.getFullPathName().toRawUTF8()) == 0;

    if (! ok)
        ::unlink (tempPath.data());
    return ok;
}

bool createOwnerOnlyFile (const juce::File& file)
{
    if (file.exists())
        return false;
    if (! file.getParentDirectory().createDirectory())
        return false;

    // O_EXCL makes this fail if the name has appeared since the check above.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    return ::close (fd) == 0;
}

#else

bool replaceFileAtomically (const juce::File& target, const void* data, size_t numBytes, bool)
{
    // Deletes its temporary file on the early returns.
    juce::TemporaryFile temp (target);
    {
        juce::FileOutputStream out (temp.getFile());
        if (out.failedToOpen() || ! out.write (data, numBytes))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temp.overwriteTargetFileWithTemporary();
}

bool createOwnerOnlyFile (const juce::File& file)
{
    return ! file.exists() && file.create().wasOk();
}

#endif
