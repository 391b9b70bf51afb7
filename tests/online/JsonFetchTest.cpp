/*
 * Checks a blocking JSON fetch from both ends: the reply the caller gets and the request the
 * server saw. The address is built from the online settings, so the server must be set up before
 * the fetch.
 */
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "online/JsonFetch.h"
#include "online/OnlineTestSupport.h"

using namespace plovix::test;

using JsonFetch = OnlineTest;

TEST_F (JsonFetch, PostsTheFieldsAndParsesTheReplyOrGivesAnEmptyOne)
{
    server.setJson ("presets/list_packs/", R"({"packs":[{"id":7,"name":"Bass"}]})");
    // The parameter is expected as a posted form field, while the reply keeps the whole address,
    // parameter included.
    const auto url = API_Adaptor::getApiAddress ("presets/list_packs/").withParameter ("product", "Plovix");

    const auto reply = fetchJsonBlocking (url);
    EXPECT_EQ (reply.tree.getChildWithName ("packs").getChild (0)["name"].toString(), "Bass");
    EXPECT_EQ (reply.url, url);
    EXPECT_GT (reply.time, 0u);
    const auto request = server.getRequests ("presets/list_packs/").front();
    EXPECT_EQ (request.method, "POST");
    EXPECT_EQ (request.form.size(), 1u);
    EXPECT_EQ (request.field ("product"), "Plovix");

    // With nothing listening the fetch still returns, with empty text and an empty tree.
    pointAt (closedPortAddress());
    const auto failed = fetchJsonBlocking (API_Adaptor::getApiAddress ("presets/list_packs/"));
    EXPECT_TRUE (failed.text.isEmpty());
    EXPECT_EQ (failed.tree.getNumChildren() + failed.tree.getNumProperties(), 0);
}
