#pragma once

#include <cstddef>
#include <string_view>

namespace plovix::platform
{

// Turns one line of the C library's symbol listing, "path/module(symbol+0xoffset)[0xaddress]",
// into "index: module: symbol + 0xoffset" in out. Frames without a symbol give no line: the
// result is 0 then, and also when out is too small. Allocates nothing, so it is safe inside a
// signal handler.
inline std::size_t formatBacktraceFrameLine (std::string_view listing, int frameIndex,
                                             char* out, std::size_t outSize) noexcept
{
    while (! listing.empty() && (listing.back() == '\n' || listing.back() == '\r'))
        listing.remove_suffix (1);

    // Module paths may hold brackets and parentheses, symbols never do: parse from the right.
    const auto addressStart = listing.rfind ('[');
    if (addressStart == std::string_view::npos)
        return 0;

    auto head = listing.substr (0, addressStart);
    while (! head.empty() && head.back() == ' ')
        head.remove_suffix (1);

    const auto open = head.rfind ('(');
    if (head.empty() || head.back() != ')' || open == std::string_view::npos)
        return 0;

    const auto inner = head.substr (open + 1, head.size() - open - 2);
    const auto plus = inner.rfind ("+0x");
    if (plus == std::string_view::npos || plus == 0)
        return 0;

    const auto symbol = inner.substr (0, plus);
    const auto offset = inner.substr (plus + 3);
    if (offset.empty())
        return 0;

    for (auto c : offset)
        if (! ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return 0;

    auto module = head.substr (0, open);
    if (const auto slash = module.rfind ('/'); slash != std::string_view::npos)
        module.remove_prefix (slash + 1);

    std::size_t length = 0;
    bool fits = true;
    const auto put = [&] (char c)
    {
        if (length < outSize)
            out[length++] = c;
        else
            fits = false;
    };
    const auto putText = [&] (std::string_view text)
    {
        for (auto c : text)
            put (c);
    };

    char digits[12];
    int numDigits = 0;
    for (unsigned value = frameIndex < 0 ? 0u : (unsigned) frameIndex; numDigits == 0 || value != 0; value /= 10)
        digits[numDigits++] = (char) ('0' + value % 10);
    while (numDigits > 0)
        put (digits[--numDigits]);

    putText (": ");
    if (! module.empty())
    {
        putText (module);
        putText (": ");
    }
    putText (symbol);
    putText (" + 0x");
    for (auto c : offset)
        put (c >= 'A' && c <= 'F' ? (char) (c - 'A' + 'a') : c);

    return fits ? length : 0;
}

} // namespace plovix::platform
