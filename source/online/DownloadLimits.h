#pragma once

#include <JuceHeader.h>

#include <atomic>

// What a downloaded file is, told by where it goes: the limits and the type check follow from it.
enum class DownloadKind
{
    preset,    // ".fx"
    picture,   // ".jpg", ".jpeg", ".png"
    media,     // the audio file extensions
    pack,      // ".zip"
    installer, // anything in the updates folder, and ".exe", ".msi", ".pkg", ".dmg"
    other
};

DownloadKind downloadKindOf (const juce::File& target);

// How large and how slow one download may be. A transfer ends, leaving no file, once its body
// grows past maxBytes (one announcing more does not start), once no chunk has arrived for stallMs,
// or when, after its first graceMs, it has not kept up minimumBytesPerSecond on average. So a
// download that trickles or never ends stops in bounded time.
struct DownloadLimits
{
    juce::int64 maxBytes = 0;
    int stallMs = 0;
    int graceMs = 0;
    int minimumBytesPerSecond = 0;

    static DownloadLimits of (DownloadKind kind);

    // Sizes: presets as large as the preset reader takes, pictures a few MB, media and installers
    // 512 MB, content packs 1 GB compressed, anything else 32 MB.
    static constexpr juce::int64 presetBytes = 32 * 1024 * 1024;
    static constexpr juce::int64 pictureBytes = 8 * 1024 * 1024;
    static constexpr juce::int64 mediaBytes = 512 * 1024 * 1024;
    static constexpr juce::int64 packBytes = 1024 * 1024 * 1024;
    static constexpr juce::int64 installerBytes = 512 * 1024 * 1024;
    static constexpr juce::int64 otherBytes = 32 * 1024 * 1024;

    // The pace every download must keep; tests of trickling servers shorten it.
    static inline std::atomic<int> defaultStallMs { 30000 };
    static inline std::atomic<int> defaultGraceMs { 30000 };
    static inline std::atomic<int> defaultMinimumBytesPerSecond { 2048 };
};

// True when the content starts as a file of the type the target's extension names: pictures (PNG,
// JPEG) and audio (WAV, AIFF, FLAC, MP3, Ogg) by their magic bytes. Other extensions always pass.
// A download that fails it (an error page served as the picture, say) is never promoted.
bool startsLikeItsType (const juce::File& target, const juce::File& content);
