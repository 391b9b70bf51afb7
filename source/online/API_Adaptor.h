#pragma once

#include <JuceHeader.h>

// Client of the maker's web service. Each owner holds its own instance and listens for its change
// messages, which announce finished replies. Requests run on its worker thread "API connection".
// For now it sends nothing over the network: the request calls are accepted and dropped.
class API_Adaptor : public juce::ChangeBroadcaster,
                    protected juce::Timer
{
public:
    API_Adaptor();
    ~API_Adaptor() override;

    // Queues the usage-session request for this product. The caller awaits no reply.
    void startUsageSession();

    // Uploads a pending crash log and deletes it once sent. Until uploads exist the log is left
    // where it is, so it is not lost.
    void uploadCrashLog();

    // True while the worker thread is busy with requests.
    bool isWorking() const { return connection.isThreadRunning(); }

    const juce::Thread& getConnectionThread() const { return connection; }

protected:
    void timerCallback() override {}

private:
    class Connection : public juce::Thread
    {
    public:
        Connection() : juce::Thread ("API connection") {}
        void run() override {}
    };

    Connection connection;

    JUCE_DECLARE_WEAK_REFERENCEABLE (API_Adaptor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (API_Adaptor)
};

// An API_Adaptor that deletes itself once its worker has finished its requests (or at shutdown).
// Create with new on the message thread and keep no pointer to it.
class API_Adaptor_Deleting : public API_Adaptor,
                             public juce::DeletedAtShutdown
{
public:
    API_Adaptor_Deleting() { startTimer (250); }

protected:
    void timerCallback() override
    {
        if (! isWorking())
        {
            stopTimer();
            delete this;
        }
    }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (API_Adaptor_Deleting)
};
