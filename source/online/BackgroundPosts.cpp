/*
 * Callers append jobs to a locked queue and wake one thread, which takes them in order, posts each
 * through the shared connection and calls its callback with the result, failed or not.
 */
#include "online/BackgroundPosts.h"

BackgroundPosts::BackgroundPosts()
    : juce::Thread ("API post")
{
}

BackgroundPosts::~BackgroundPosts()
{
    signalThreadShouldExit();
    connection.cancel();
    wake.signal();
    waitForThreadToExit (-1);
}

void BackgroundPosts::post (const juce::URL& url, const WebRequestOptions& options, Done done)
{
    {
        const juce::ScopedLock sl (lock);
        jobs.push_back ({ url, options, std::move (done) });
    }
    wake.signal();
    // Started once and kept until destruction: it sleeps while there is nothing to post.
    if (! isThreadRunning())
        startThread();
}

bool BackgroundPosts::isBusy() const
{
    const juce::ScopedLock sl (lock);
    return running || ! jobs.empty();
}

void BackgroundPosts::run()
{
    while (! threadShouldExit())
    {
        Job job;
        bool have = false;
        {
            const juce::ScopedLock sl (lock);
            if (! jobs.empty())
            {
                job = std::move (jobs.front());
                jobs.pop_front();
                have = true;
            }
            // Set under the same lock that removes the job, so isBusy sees no gap between waiting
            // and running.
            running = have;
        }

        if (! have)
        {
            // The event stays signalled until a wait consumes it, so a post made just before this
            // line is not missed.
            wake.wait (-1);
            continue;
        }

        const auto result = connection.read (job.url, job.options);
        // Called without the lock, so a callback may post again; isBusy still says true meanwhile.
        if (! threadShouldExit() && job.done)
            job.done (result);

        const juce::ScopedLock sl (lock);
        running = false;
    }
}
