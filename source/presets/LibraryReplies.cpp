// Replies of the content library's web client, and the content archives it downloads and installs.
#include "presets/LibraryManager.h"

#include "platform/SharedGlobals.h"
#include "online/OnlineSettings.h"
#include "online/WebConnection.h"
#include "presets/PackArchive.h"
#include "presets/PackInstallThread.h"

void LibraryManager::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &adaptor)
    {
        const auto cached = adaptor.getRepliesToHandle();
        for (int i = cached.size(); --i >= 0;)
            handleReply (cached.getReference (i));
    }

    sendChangeMessage();
}

void LibraryManager::handleReply (const ApiReply& reply)
{
    // Other replies stay cached for the client's other listeners until they expire.
    if (reply.url.toString (false).startsWith ("file"))
    {
        installDownloadedArchive (reply);
        adaptor.purgeOldReplies();
        return;
    }

    const auto& tree = reply.tree;

    if (isReplyTo (reply, "pack/get_pack_info/"))
    {
        auto pack = tree.createCopy();
        if (! pack.hasProperty ("name") && pack.hasProperty ("pack_name"))
            pack.setProperty ("name", pack["pack_name"], nullptr);
        addPack (packInfoProduct, pack);
    }
    else if (isReplyTo (reply, "presets/list_packs/"))
    {
        const auto product = firstParameter (reply.url, "product");
        if (product.isEmpty())
            return;
        for (const auto& pack : tree.getChildWithName ("packs"))
            addPack (product, pack);
    }
    else if (isReplyTo (reply, "clips/purchase"))
    {
        // A refused purchase may still name its clip.
        if (! tree.hasProperty ("clip_id") || tree.hasProperty ("error_message"))
            return;

        auto clip = getClip ((int) tree["clip_id"]);
        const CatalogEdit edit (*this);
        if (edit.wasGained() && clip.isValid())
            clip.setProperty ("owned", 1, nullptr);
    }
}

PresetNotices& LibraryManager::getNotices()
{
    static PresetNotices notices;
    return notices;
}

void LibraryManager::installDownloadedArchive (const ApiReply& reply)
{
    const juce::File archive (reply.text);
    if (! juce::File::isAbsolutePath (reply.text) || archive.getFileExtension() != ".zip" || ! archive.existsAsFile())
        return;

    // Handled once: the install happens on the library's own thread, never on this one.
    adaptor.removeReply (reply);
    packInstalls->add ([archive, product = getProductName()] (const std::function<bool()>& shouldStop)
    {
        auto limits = PackArchive::contentPackLimits (product);
        limits.shouldStop = shouldStop;
        const auto outcome = PackArchive::install (archive, userSupportFolder, limits);
        // Stopped only when the library closes: nobody is left to tell.
        if (outcome != PackArchive::Outcome::stopped)
            getNotices().post (outcome == PackArchive::Outcome::installed ? "New Presets Installed" : "Install Failed");
        // Refused or not, the archive goes: a file left at the download's place would stop the
        // same content from being downloaded again.
        archive.deleteFile();
    });
}

bool LibraryManager::waitForPackInstalls (int timeoutMs)
{
    return packInstalls->waitUntilIdle (timeoutMs);
}

void LibraryManager::downloadContent (juce::URL url)
{
    if (juce::URL::isProbablyAWebsiteURL (url.toString (true)) && OnlineSettings::isContentAddress (url))
        adaptor.downloadToLocalFile (url);
}
