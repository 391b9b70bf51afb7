#pragma once

#include <JuceHeader.h>

#include <functional>

// What the worker does with a queued request.
enum class ApiRequestKind
{
    notifyOnly = 0, // only sends the change message
    fetch = 1,      // post the URL, cache the reply
    download = 3    // download the URL into the target file
};

// One queued request of an API_Adaptor.
struct ApiRequest
{
    juce::URL url;       // full address with its fields, and a file to upload where there is one
    ApiRequestKind kind = ApiRequestKind::notifyOnly;
    juce::String target; // full path of a download's local file, empty otherwise
    int requester = 0;   // who asked (API_Adaptor::newRequester); 0 for the client's shared listeners
};

// One cached reply. A download's reply has the target file's "file:" URL, its full path as text
// and an empty tree.
struct ApiReply
{
    juce::String text;
    juce::ValueTree tree { "response" };
    juce::uint32 time = 0; // juce::Time::getMillisecondCounter when stored
    juce::URL url;         // the request's URL with its fields
    int requester = 0;     // the request's requester: only it is handed the reply
};

// The reply cache: every step takes the list's lock for itself alone.
class ApiReplyList
{
public:
    ApiReplyList() = default;
    ApiReplyList (const ApiReplyList& other) : replies (other.copyAll()) {}
    ApiReplyList& operator= (const ApiReplyList& other)
    {
        if (this != &other)
        {
            auto copied = other.copyAll();
            const juce::ScopedLock sl (lock);
            replies.swapWith (copied);
        }
        return *this;
    }

    int size() const
    {
        const juce::ScopedLock sl (lock);
        return replies.size();
    }

    // A copy of the entry, or an empty reply when the index is out of range.
    ApiReply getReply (int index) const
    {
        const juce::ScopedLock sl (lock);
        return juce::isPositiveAndBelow (index, replies.size()) ? replies.getReference (index) : ApiReply();
    }

    ApiReply getLast() const
    {
        const juce::ScopedLock sl (lock);
        return replies.isEmpty() ? ApiReply() : replies.getLast();
    }

    juce::Array<ApiReply> copyAll() const
    {
        const juce::ScopedLock sl (lock);
        return replies;
    }

    void add (const ApiReply& reply)
    {
        const juce::ScopedLock sl (lock);
        replies.add (reply);
    }

    // Removes the entry at the index when it still satisfies the test (another thread may have
    // changed the list since it was read).
    bool removeIf (int index, const std::function<bool (const ApiReply&)>& test)
    {
        const juce::ScopedLock sl (lock);
        if (! juce::isPositiveAndBelow (index, replies.size()) || ! test (replies.getReference (index)))
            return false;
        replies.remove (index);
        return true;
    }

    void clear()
    {
        const juce::ScopedLock sl (lock);
        replies.clear();
    }

private:
    mutable juce::CriticalSection lock;
    juce::Array<ApiReply> replies;
};

// The fields of a web search. Kinds: 0 audio clips, 1 clip packs, 2 presets, 3 preset packs.
struct ApiSearchQuery
{
    juce::String search;
    juce::String productName;
    juce::String artistName;
    int artistId = -1;
    juce::String genre;
    int packId = -1;
    float bpmLow = 0.0f;
    float bpmHigh = 0.0f;
    juce::String type;
    bool ownedOnly = false;
    int page = 1;
    int pageCount = 1;
    int kind = 0;
};
