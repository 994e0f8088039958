// Text a CLAP host hands over (typed values, the track's name) that is not UTF-8 is refused or
// left out, never read past its end.
#include "clap/ClapBundleSupport.h"

namespace selvane::testing
{
namespace
{
TEST (ClapHostText, TextThatIsNotUtf8IsRefusedAndTheRestStillReads)
{
    TestHost host;
    // Found by fuzzing: lead bytes that promise more than the text holds.
    std::strcpy (host.track.name, "Bass \xf0\x9f");
    ASSERT_NE (host.load (bundleFactory()), nullptr);
    ASSERT_TRUE (host.activate (48000.0, 256));
    const auto* params = host.extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    ASSERT_NE (params, nullptr);

    struct Case { const char* text; bool read; };
    const Case cases[] {
        { "-6 dB", true },
        { "\xf0", false },
        { "-6\xff dB", false },
        { "\xe2\x82", false },
        { "1\xf0\x9f", false },
        { "", true },
    };
    for (const auto& c : cases)
    {
        double value = 12345.0;
        EXPECT_EQ (params->text_to_value (host.plugin(), idOf ("outputGain"), c.text, &value), c.read) << c.text;
        if (c.read)
        {
            EXPECT_TRUE (std::isfinite (value)) << c.text;
        }
    }
    host.process (256);
    EXPECT_TRUE (allFinite (host.left) && allFinite (host.right));
}
} // namespace
} // namespace selvane::testing
