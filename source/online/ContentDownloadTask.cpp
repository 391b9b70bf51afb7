#include "online/ContentDownloadTask.h"

#include "online/WebConnection.h"

namespace
{
// Small enough for the progress to move while a large file arrives.
constexpr int chunkSize = 8192;

// A name no other task, in this process or another, picks for the same target.
juce::File uniquePartFile (const juce::File& target)
{
    return target.getSiblingFile (target.getFileName() + "." + juce::Uuid().toString().substring (0, 12) + ".part");
}
} // namespace

ContentDownloadTask::ContentDownloadTask (std::unique_ptr<juce::WebInputStream> connectedStream,
                                          const juce::File& target,
                                          juce::URL::DownloadTaskListener* listenerToUse,
                                          DownloadLimits limitsToKeep)
    : juce::Thread ("DownloadTask thread"),
      stream (std::move (connectedStream)),
      partFile (uniquePartFile (target)),
      limits (limitsToKeep),
      listener (listenerToUse)
{
    jassert (stream != nullptr);
    targetLocation = target;
    contentLength = stream->getTotalLength();
    httpCode = stream->getStatusCode();
    startThread();
}

ContentDownloadTask::~ContentDownloadTask()
{
    signalThreadShouldExit();
    // A finished transfer has let go of its stream; only a running one needs waking.
    if (! done)
        stream->cancel();
    waitForThreadToExit (-1);
}

void ContentDownloadTask::run()
{
    const bool success = transfer();
    ok = success;

    finished = true;
    error = ! success;
    ended = true;

    // Told before the task counts as done: a done task's slot goes to the next download, whose
    // start deletes this task, and a deletion before the listener heard would lose the news.
    if (listener != nullptr && ! threadShouldExit())
        listener->finished (this, success);
    done = true;
}

// When the transfer must have delivered its next chunk: within the stall time of the last one, and,
// once the grace time is over, at the pace of the minimum average rate.
DeadlineWatch::Clock::time_point ContentDownloadTask::nextDeadline (DeadlineWatch::Clock::time_point start,
                                                                   DeadlineWatch::Clock::time_point lastChunk) const
{
    using namespace std::chrono;
    const auto earned = limits.minimumBytesPerSecond > 0 ? milliseconds (downloaded * 1000 / limits.minimumBytesPerSecond)
                                                         : milliseconds (limits.graceMs);
    return std::min (lastChunk + milliseconds (limits.stallMs), start + std::max (milliseconds (limits.graceMs), earned));
}

bool ContentDownloadTask::transfer()
{
    if (httpCode != 200 || contentLength > limits.maxBytes || ! targetLocation.getParentDirectory().createDirectory())
        return false;

    const auto start = DeadlineWatch::Clock::now();
    // Cancelling the stream ends a read that waits for bytes which come too slowly or never.
    DeadlineWatch watch (nextDeadline (start, start), [this] { stream->cancel(); });

    bool complete = false, overLimit = false;
    {
        juce::FileOutputStream out (partFile);
        if (! out.openedOk())
            return false;

        juce::HeapBlock<char> buffer (chunkSize);
        while (! threadShouldExit())
        {
            if (listener != nullptr)
                listener->progress (this, downloaded, contentLength);

            const auto wanted = contentLength < 0 ? (juce::int64) chunkSize
                                                  : juce::jmin ((juce::int64) chunkSize, contentLength - downloaded);
            if (wanted <= 0)
                break;

            const auto got = stream->read (buffer.get(), (int) wanted);
            if (got <= 0 || stream->isError() || threadShouldExit() || watch.hasExpired())
                break;
            // Past the limit: nothing of it is kept.
            overLimit = downloaded + got > limits.maxBytes;
            if (overLimit || ! out.write (buffer.get(), (size_t) got))
                break;
            downloaded += got;
            watch.moveTo (nextDeadline (start, DeadlineWatch::Clock::now()));
        }

        out.flush();
        complete = ! threadShouldExit() && ! watch.hasExpired() && ! stream->isError() && out.getStatus().wasOk()
                   && ! overLimit
                   && (contentLength < 0 ? stream->isExhausted() : downloaded == contentLength);
    }

    complete = complete && startsLikeItsType (targetLocation, partFile);

    if (complete && listener != nullptr)
        listener->progress (this, downloaded, contentLength);

    // rename(2) replaces an older target in one step.
    if (complete && (targetLocation.existsAsFile() ? partFile.replaceFileIn (targetLocation) : partFile.moveFileTo (targetLocation)))
        return true;

    partFile.deleteFile();
    return false;
}
