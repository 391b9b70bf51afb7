#pragma once

#include <JuceHeader.h>

// UTF-8 as the standard defines it: no overlong forms, no surrogates, nothing past U+10FFFF, no
// zero bytes. JUCE's own check lets overlong forms through, and a juce::String made of them
// overflows its buffer when copied: bytes from outside become text only after this test.
bool isStrictUtf8 (const void* data, size_t size);
