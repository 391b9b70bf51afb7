// Serves a folder on 127.0.0.1 so the plug-in's web client can be tried by hand: point the
// "apiBaseAddress" (and "webSiteAddress") of Settings/online.json at the printed address.
//
// A request for the path P is answered with the file <folder>/P, or <folder>/P.json when P names
// a folder or ends in "/" (so "presets/get_preset/" is answered by "presets/get_preset.json");
// anything else gets 404. Every request is printed with its fields; passwords are masked.

#include <JuceHeader.h>

#include "support/TestWebServer.h"

#include <csignal>
#include <iostream>

namespace
{
std::atomic<bool> quit { false };

juce::String describe (const plovix::test::TestWebServer::Request& request)
{
    juce::String text;
    text << request.method << " /" << request.path;
    for (const auto* fields : { &request.query, &request.form })
        for (const auto& [name, value] : *fields)
            text << "\n    " << name << " = " << (name.containsIgnoreCase ("password") ? juce::String ("***") : value);
    for (const auto& part : request.parts)
        if (part.fileName.isNotEmpty())
            text << "\n    " << part.name << " = file \"" << part.fileName << "\" (" << (int) part.data.getSize() << " bytes, "
                 << part.contentType << ")";
    return text;
}

plovix::test::TestWebServer::Reply fromFolder (const juce::File& root, const plovix::test::TestWebServer::Request& request)
{
    plovix::test::TestWebServer::Reply reply;
    const auto path = juce::URL::removeEscapeChars (request.path);
    auto file = root.getChildFile (path);
    if (path.endsWithChar ('/') || file.isDirectory())
        file = root.getChildFile (path.trimCharactersAtEnd ("/") + ".json");

    if (! file.isAChildOf (root) || ! file.existsAsFile())
    {
        reply.status = 404;
        reply.contentType = "text/plain";
        return reply;
    }

    file.loadFileAsData (reply.body);
    reply.contentType = file.hasFileExtension ("json") ? "application/json" : "application/octet-stream";
    return reply;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::File root = argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])
                                     : juce::File::getCurrentWorkingDirectory();
    if (! root.isDirectory())
    {
        std::cerr << "usage: plovix_test_server [folder to serve]\n";
        return 2;
    }

    plovix::test::TestWebServer server;
    server.setFallback ([root] (const auto& request) { return fromFolder (root, request); });
    server.setRequestObserver ([] (const auto& request) { std::cout << describe (request) << std::endl; });

    std::signal (SIGINT, [] (int) { quit = true; });
    std::signal (SIGTERM, [] (int) { quit = true; });

    std::cout << "Serving " << root.getFullPathName() << " at " << server.getBaseAddress() << " (Ctrl-C ends)" << std::endl;
    while (! quit)
        juce::Thread::sleep (100);
    return 0;
}
