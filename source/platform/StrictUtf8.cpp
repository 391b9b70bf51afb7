/*
 * Checks the bytes in one forward pass, taking ASCII in blocks of 32 and then 8, and decoding the
 * rest one character at a time. A block that fails the fast test is not refused yet: the byte-wise
 * code finds out whether a zero or a multi-byte character stopped it, and the loop then tries
 * blocks again.
 */
#include "platform/StrictUtf8.h"

#include <cstring>

namespace
{
// True when none of the eight bytes is zero or has its top bit set: plain ASCII text.
bool isPlainAscii (juce::uint64 word)
{
    constexpr juce::uint64 ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    // The subtraction turns a 0x00 byte into 0xff, whose top bit shows; 0x41 becomes 0x40 and does
    // not. A borrow can only mislead above a real zero.
    const bool hasZero = ((word - ones) & ~word & highs) != 0;
    return ! hasZero && (word & highs) == 0;
}
} // namespace

bool isStrictUtf8 (const void* data, size_t n)
{
    if (n > 0 && data == nullptr)
        return false;

    const auto* s = static_cast<const juce::uint8*> (data);
    size_t i = 0;
    while (i < n)
    {
        // Most text is ASCII: 32 bytes at a time, then eight, until something else comes.
        while (i + 32 <= n)
        {
            juce::uint64 w[4];
            std::memcpy (w, s + i, 32);
            if (! (isPlainAscii (w[0]) && isPlainAscii (w[1]) && isPlainAscii (w[2]) && isPlainAscii (w[3])))
                break;
            i += 32;
        }
        while (i + 8 <= n)
        {
            juce::uint64 word;
            std::memcpy (&word, s + i, 8);
            if (! isPlainAscii (word))
                break;
            i += 8;
        }
        if (i == n)
            break;

        const auto c = s[i];
        if (c == 0)
            return false;

        if (c < 0x80)
        {
            ++i;
            continue;
        }

        int extra = 0;
        juce::uint32 codePoint = 0;
        if ((c & 0xe0) == 0xc0)      { extra = 1; codePoint = c & 0x1fu; }
        else if ((c & 0xf0) == 0xe0) { extra = 2; codePoint = c & 0x0fu; }
        else if ((c & 0xf8) == 0xf0) { extra = 3; codePoint = c & 0x07u; }
        else return false;

        // The last continuation byte sits at i + extra: 0xe2 at i = 5 needs n of at least 8.
        if (i + (size_t) extra >= n)
            return false;

        for (int k = 1; k <= extra; ++k)
        {
            const auto cont = s[i + (size_t) k];
            if ((cont & 0xc0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (cont & 0x3fu);
        }

        // Indexed by extra, this refuses overlong forms: 0xc0 0x80 decodes to 0, below 0x80.
        static constexpr juce::uint32 smallest[] = { 0, 0x80, 0x800, 0x10000 };
        if (codePoint < smallest[extra] || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;

        i += (size_t) extra + 1;
    }
    return true;
}
