#include "online/API_Adaptor.h"

#include <atomic>

namespace
{
std::atomic<bool> crashLogUploadPosted { false };
} // namespace

API_Adaptor::API_Adaptor()
{
    // A crash log left by an earlier run is sent once per process.
    if (! crashLogUploadPosted.exchange (true))
        juce::MessageManager::callAsync ([weak = juce::WeakReference<API_Adaptor> (this)]
                                         {
                                             if (auto* adaptor = weak.get())
                                                 adaptor->uploadCrashLog();
                                         });
}

API_Adaptor::~API_Adaptor()
{
    masterReference.clear();
    stopTimer();
    connection.stopThread (3000);
}

void API_Adaptor::startUsageSession()
{
}

void API_Adaptor::uploadCrashLog()
{
}
