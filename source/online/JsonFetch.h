#pragma once

#include <JuceHeader.h>

#include "online/ApiRecords.h"

// Posts the URL's fields as a form on the calling thread (5000 ms to connect, at most 5
// redirects) and returns the reply with its text parsed into the reply's tree. A failed
// connection gives an empty text and an empty tree. Never call it on the message thread.
ApiReply fetchJsonBlocking (juce::URL url);
