// Typed value text: any bytes give either no value or a finite value inside the range.
#include "processor/ValueText.h"
#include "vimbrel/Utf8.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t*, std::size_t);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    // The first byte picks a range shape; the rest is the text as a user might type it.
    const double ranges[][2] { { 20, 20000 }, { 0, 1 }, { -1, 1 }, { 0.001, 8 }, { -12, 24 }, { 1, 1500 } };
    const auto& r = ranges[data[0] % 6];
    // Text reaches the reader as a juce::String, which holds valid UTF-8: the editor's fields make
    // nothing else, and the CLAP wrapper refuses other host bytes before making one.
    const auto* bytes = reinterpret_cast<const char*> (data + 1);
    if (! vimbrel::isWellFormedUtf8 (bytes, size - 1))
        return 0;
    const auto text = juce::String::fromUTF8 (bytes, static_cast<int> (size - 1));
    for (auto base : { selvane::TimeBase::seconds, selvane::TimeBase::milliseconds })
        if (const auto v = selvane::parseValueText (text, r[0], r[1], base))
            if (! std::isfinite (*v) || *v < r[0] || *v > r[1])
                std::abort();
    return 0;
}
