/*
 * Runs one web request to its end, then parses and time-stamps it; text the reader refuses still
 * comes back.
 */
#include "online/JsonFetch.h"

#include "online/JsonToJuceReader.h"
#include "online/WebConnection.h"

ApiReply fetchJsonBlocking (juce::URL url)
{
    ApiReply reply;
    reply.url = url;
    reply.text = readFromWeb (url, { 5000 }).text;
    JsonToJuceReader reader;
    reader.parseJson (reply.text, reply.tree);
    reply.time = juce::Time::getMillisecondCounter();
    return reply;
}
