/*
 * Sends the account requests: login, registration, reading and changing user data, and uploading a
 * profile image or a preset. A request starts from getApiAddress, gathers its parameters, and then
 * takes one of several routes: postInBackground with a callback, the request queue, or postAndRead
 * on the calling thread. The current user's email is read from the shared userData() tree while
 * the address is being built, so later changes to that tree don't reach a request already made.
 */
#include "online/API_Adaptor.h"

#include "online/ApiFields.h"
#include "online/JsonToJuceReader.h"

namespace
{
constexpr int loginTimeoutMs = 8000;
constexpr int registerTimeoutMs = 6000;
constexpr int userDataTimeoutMs = 6000;
constexpr int userInfoTimeoutMs = 3000;
constexpr int profileImageTimeoutMs = 10000;

// Adapts a callback that wants only the tree to the PostAnswer form postInBackground takes. The
// answer is copied into the lambda because it runs after the caller has returned. Neither opened
// nor parsed is looked at, so the receiver has to judge by the tree's content whether the request
// worked.
API_Adaptor::Answer treeAnswer (API_Adaptor::TreeAnswer answer)
{
    return [answer] (const PostAnswer& reply)
    {
        if (answer)
            answer (reply.tree);
    };
}

// The type must be a valid, non-empty identifier. The outcome of parseJson is not passed on, so a
// caller sees unreadable text only as missing properties.
juce::ValueTree treeFromJson (const juce::String& type, const juce::String& text)
{
    juce::ValueTree tree { juce::Identifier (type) };
    JsonToJuceReader reader;
    reader.parseJson (text, tree);
    return tree;
}
} // namespace

// The password goes into this request's body only: it is never logged or kept here.
void API_Adaptor::loginCustomer (const juce::String& email, const juce::String& password, TreeAnswer answer)
{
    const auto url = getApiAddress ("customer/login/")
                         .withParameter ("email", email)
                         .withParameter ("password", password);
    postInBackground (url, loginTimeoutMs, false, treeAnswer (answer));
}

void API_Adaptor::registerCustomer (const juce::String& email, const juce::String& userName, const juce::String& password,
                                    TreeAnswer answer)
{
    const auto url = getApiAddress ("customer/register/")
                         .withParameter ("email", email)
                         .withParameter ("password", password)
                         .withParameter ("user_name", userName);
    postInBackground (url, registerTimeoutMs, false, treeAnswer (answer));
}

void API_Adaptor::fetchUserData (const juce::String& email, TreeAnswer answer)
{
    const auto url = getApiAddress ("registration/get_user_info/").withParameter ("user_email", email);
    postInBackground (url, userDataTimeoutMs, false, [answer] (const PostAnswer& reply)
                      {
                          // The caller merges it into the user data, whose type it takes.
                          juce::ValueTree record ("userData");
                          // Copies content but not the type, which is why the record is created
                          // with its type first. An invalid reply tree still gives a valid, empty
                          // record.
                          record.copyPropertiesAndChildrenFrom (reply.tree, nullptr);
                          if (answer)
                              answer (record);
                      });
}

// With blocking set, the calling thread waits for the service and gets the parsed record. Without
// it, the invalid tree returned at once only means the request is queued; the data is not in the
// return value.
juce::ValueTree API_Adaptor::fetchUserData (const juce::String& email, bool blocking)
{
    const auto url = getApiAddress ("registration/get_user_info/").withParameter ("user_email", email);
    if (! blocking)
    {
        enqueueRequest (url, ApiRequestKind::fetch, {});
        return {};
    }
    return treeFromJson ("userData", postAndRead (url, userDataTimeoutMs));
}

// The returned tree is invalid in either case, as the reply comes through the queue under the
// requester's number. Ids of 0 and below queue nothing, so no reply follows for them.
juce::ValueTree API_Adaptor::requestUserInfoById (int userId, int requester)
{
    if (userId > 0)
        enqueueRequest (getApiAddress ("registration/get_user_info/").withParameter ("user_id", juce::String (userId)),
                        ApiRequestKind::fetch, {}, requester);
    return {};
}

void API_Adaptor::setUserInfo (const juce::ValueTree& fields)
{
    auto url = getApiAddress ("registration/set_user_info/").withParameter ("user_email", apifields::userEmail (userData()));
    // Property names become parameter names unchanged, so they must be the names the service
    // expects. The URL is reassigned on each pass because JUCE URLs are extended by making a
    // changed copy.
    for (int i = 0; i < fields.getNumProperties(); ++i)
    {
        const auto name = fields.getPropertyName (i);
        url = apifields::withIfNotEmpty (url, name.toString(), fields.getProperty (name).toString());
    }
    postInBackground (url, userInfoTimeoutMs, false, {});
}

void API_Adaptor::uploadProfileImage (const juce::File& image, OutcomeAnswer answer)
{
    const auto email = userData().hasProperty ("email") ? apifields::userEmail (userData()) : juce::String ("none");
    const auto url = getApiAddress ("registration/upload_profile_image/")
                         .withParameter ("user_email", email)
                         .withFileToUpload ("profile_image", image, "image/jpeg");

    // Answers come only while the adaptor lives.
    postInBackground (url, profileImageTimeoutMs, false, [this, answer] (const PostAnswer& reply)
                      {
                          // Starts as success and is overturned by the checks below. The
                          // connection is tested first, since without a parsed reply a missing
                          // errorMessage would look like success. A reply with errorMessage "Too
                          // large" gives { false, "Too large" }.
                          RequestOutcome outcome { true, "Profile Updated" };
                          // No connection counts as a failed upload, not as an empty success.
                          if (! reply.result.opened || ! reply.parsed)
                          {
                              outcome = { false, "connection error" };
                              sendErrorEmail (*this, "ERROR", "connection error trying to upload preset");
                          }
                          else if (reply.tree.hasProperty ("errorMessage"))
                          {
                              outcome = { false, reply.tree["errorMessage"].toString() };
                              sendErrorEmail (*this, "ERROR", "connection error " + outcome.message);
                          }
                          if (answer)
                              answer (outcome);
                      });
}

// The tree is passed by value, but a ValueTree copy shares its data, so the version set here also
// shows up in the caller's tree.
void API_Adaptor::uploadPreset (juce::ValueTree meta, const juce::File& presetFile)
{
    if (meta.isValid())
        meta.setProperty ("product_version", onlineProductVersion, nullptr);

    auto url = getApiAddress ("presets/upload_preset/");
    for (int i = 0; i < meta.getNumProperties(); ++i)
    {
        const auto name = meta.getPropertyName (i).toString();
        // These properties stay out of the request, whatever the case of their letters: "State" is
        // skipped just like "state".
        if (name.equalsIgnoreCase ("state") || name.equalsIgnoreCase ("owned") || name.isEmpty())
            continue;
        url = apifields::withIfNotEmpty (url, name, meta.getProperty (juce::Identifier (name)).toString());
    }

    const auto asset = meta.getChildWithName ("asset");
    // A missing id reads as -1 and is treated like a stored -1: no audio_clip is sent. An asset
    // with id 42 adds audio_clip=42.
    if (asset.isValid() && (int) asset.getProperty ("id", -1) != -1)
        url = url.withParameter ("audio_clip", asset["id"].toString());

    url = url.withParameter ("user_email", apifields::userEmail (userData()))
              .withFileToUpload ("preset_file", presetFile, "txt");

    fetch (url, false);
}
