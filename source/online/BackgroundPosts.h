#pragma once

#include <JuceHeader.h>

#include "online/WebConnection.h"

#include <deque>
#include <functional>

// Posts that somebody waits for (a sign-in, a purchase, an upload), one after another on a thread
// of their own ("API post"), so that no caller's thread waits for the service. Each result is
// handed to its job's callback on that thread. Destroying the object cancels the running post,
// drops the waiting ones and waits for the thread; no callback runs after that.
class BackgroundPosts : private juce::Thread
{
public:
    using Done = std::function<void (const WebResult&)>;

    BackgroundPosts();
    ~BackgroundPosts() override;

    // Any thread.
    void post (const juce::URL& url, const WebRequestOptions& options, Done done);

    // True while a post runs or waits.
    bool isBusy() const;

private:
    struct Job
    {
        juce::URL url;
        WebRequestOptions options;
        Done done;
    };

    void run() override;

    mutable juce::CriticalSection lock;
    std::deque<Job> jobs;
    bool running = false;
    juce::WaitableEvent wake;
    WebConnection connection;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BackgroundPosts)
};
