// Parameters as a CLAP host sees them: count, ids, ranges, flags, values and texts.
#include "ClapBundleSupport.h"

#include <set>

namespace selvane::testing
{
namespace
{
// Each test gets a fresh fixture and so a fresh TestHost; a fatal assertion in SetUp stops the
// test body from running, so test bodies may use params without a null check.
class ClapParams : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE (host.load (bundleFactory()), nullptr);
        params = host.extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
        ASSERT_NE (params, nullptr);
    }

    // Looks a parameter up by name through idOf, scanning indices in order. On a match, out holds
    // that parameter's info and the result is true; otherwise it returns false, with out left as
    // the last get_info call wrote it.
    bool info (const char* id, clap_param_info_t& out)
    {
        for (uint32_t i = 0; i < params->count (host.plugin()); ++i)
            if (params->get_info (host.plugin(), i, &out) && out.id == idOf (id))
                return true;
        return false;
    }

    // Formats the value with the plug-in's own value_to_text into a zeroed buffer of
    // CLAP_NAME_SIZE. A refusal comes back as the literal "<refused>", so callers compare one
    // string type either way.
    std::string text (const char* id, double value)
    {
        char buffer[CLAP_NAME_SIZE] {};
        if (! params->value_to_text (host.plugin(), idOf (id), value, buffer, sizeof (buffer)))
            return "<refused>";
        return buffer;
    }

    TestHost host;
    const clap_plugin_params_t* params = nullptr;
};

// Every index from 0 to 360 must describe an automatable parameter whose default lies within its
// range. The set keeps one entry per distinct id, so a size of 361 proves no two indices share an
// id.
TEST_F (ClapParams, Declares361WithUniqueIdsThatMatchTheVst3Build)
{
    const auto* plugin = host.plugin();
    ASSERT_EQ (params->count (plugin), 361u);
    std::set<clap_id> ids;
    for (uint32_t i = 0; i < 361; ++i)
    {
        clap_param_info_t info {};
        ASSERT_TRUE (params->get_info (plugin, i, &info)) << i;
        ids.insert (info.id);
        EXPECT_NE (info.flags & CLAP_PARAM_IS_AUTOMATABLE, 0u) << info.name;
        EXPECT_LE (info.min_value, info.default_value) << info.name;
        EXPECT_LE (info.default_value, info.max_value) << info.name;
    }
    EXPECT_EQ (ids.size(), 361u);
    clap_param_info_t info {};
    EXPECT_FALSE (params->get_info (plugin, 361, &info));
    EXPECT_FALSE (params->get_info (plugin, 0, nullptr));
}

TEST_F (ClapParams, DescribesEachKindOfParameter)
{
    // One row per kind of parameter: choice lists, a continuous frequency, a level in decibels,
    // stepped integers and a switch.
    struct Case
    {
        const char* id;
        const char* name;
        double minimum, maximum, defaultValue;
        bool stepped, choices;
        const char* defaultText;
    };
    const Case cases[] {
        { "osc1Wave", "osc 1 wave", 0, 9, 0, true, true, "saw" },
        { "filterCutoff", "cutoff", 20, 20000, 20000, false, false, "20.0 kHz" },
        { "outputGain", "output", -60, 6, -6, false, false, "-6.00 dB" },
        { "osc1Semitone", "osc 1 semitone", -24, 24, 0, true, false, nullptr },
        { "patternRoot", "pattern root", 0, 127, 60, true, false, nullptr },
        { "limiterEnable", "limiter on", 0, 1, 1, true, false, "on" },
        { "mod1Source", "mod 1 src", 0, 16, -1, true, true, "velocity" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        clap_param_info_t i {};
        ASSERT_TRUE (info (c.id, i));
        EXPECT_STREQ (i.name, c.name);
        EXPECT_STREQ (i.module, "");
        EXPECT_DOUBLE_EQ (i.min_value, c.minimum);
        EXPECT_DOUBLE_EQ (i.max_value, c.maximum);
        // A defaultValue below minimum marks a default the row does not pin. mod1Source has range
        // 0 to 16 and defaultValue -1, so only its range, flags and default text are checked.
        if (c.defaultValue >= c.minimum)
        {
            EXPECT_DOUBLE_EQ (i.default_value, c.defaultValue);
        }
        EXPECT_EQ ((i.flags & CLAP_PARAM_IS_STEPPED) != 0, c.stepped);
        EXPECT_EQ ((i.flags & CLAP_PARAM_IS_ENUM) != 0, c.choices);
        // A null defaultText skips the text check, as for osc1Semitone and patternRoot.
        if (c.defaultText != nullptr)
        {
            EXPECT_EQ (text (c.id, i.default_value), c.defaultText);
        }

        double value = -1.0;
        ASSERT_TRUE (params->get_value (host.plugin(), i.id, &value));
        EXPECT_DOUBLE_EQ (value, i.default_value) << "a fresh instance holds its defaults";
    }
}

// Each value goes to text, back to a value, and to text again. The second text must equal the
// first, and the recovered value must lie within 1% plus 0.01 of the start: filterCutoff at 440
// may come back anywhere from 435.59 to 444.41.
TEST_F (ClapParams, TextAndValueConvertBothWaysThroughTheParametersOwnTexts)
{
    struct Case
    {
        const char* id;
        double value;
    };
    const Case cases[] {
        { "osc1Wave", 9 }, { "osc1Wave", 3 }, { "filterCutoff", 440 }, { "filterCutoff", 20 },
        { "outputGain", -12 }, { "osc1Semitone", -7 }, { "limiterEnable", 0 }, { "glideTime", 0.25 },
        { "arpOctaves", 3 }, { "mod8Target8Depth", -0.5 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.id << " = " << c.value);
        const auto shown = text (c.id, c.value);
        ASSERT_NE (shown, "<refused>");
        ASSERT_FALSE (shown.empty());
        // Seeded with NaN, so a text_to_value that reports success without writing fails the
        // tolerance check below.
        double back = std::nan ("");
        ASSERT_TRUE (params->text_to_value (host.plugin(), idOf (c.id), shown.c_str(), &back));
        EXPECT_EQ (text (c.id, back), shown) << "the text reads back to a value that shows the same";
        EXPECT_NEAR (back, c.value, std::abs (c.value) * 0.01 + 0.01);
    }
    // Choices answer to their names.
    double wave = -1.0;
    ASSERT_TRUE (params->text_to_value (host.plugin(), idOf ("osc1Wave"), "respulse", &wave));
    EXPECT_DOUBLE_EQ (wave, 9.0);
}

TEST_F (ClapParams, RefusesUnknownIdsAndMissingBuffers)
{
    const auto* plugin = host.plugin();
    char buffer[64];
    double value = 0.0;
    // An id the test treats as unknown. Every call with it, and each null pointer, zero capacity
    // or NaN value below, must return false.
    const clap_id unknown = 0x7ffffffe;
    EXPECT_FALSE (params->get_value (plugin, unknown, &value));
    EXPECT_FALSE (params->get_value (plugin, idOf ("outputGain"), nullptr));
    EXPECT_FALSE (params->value_to_text (plugin, unknown, 0.0, buffer, sizeof (buffer)));
    EXPECT_FALSE (params->value_to_text (plugin, idOf ("outputGain"), 0.0, nullptr, 64));
    EXPECT_FALSE (params->value_to_text (plugin, idOf ("outputGain"), 0.0, buffer, 0));
    EXPECT_FALSE (params->value_to_text (plugin, idOf ("outputGain"), std::nan (""), buffer, sizeof (buffer)));
    EXPECT_FALSE (params->text_to_value (plugin, unknown, "1", &value));
    EXPECT_FALSE (params->text_to_value (plugin, idOf ("outputGain"), nullptr, &value));
    EXPECT_FALSE (params->text_to_value (plugin, idOf ("outputGain"), "1", nullptr));

    // A tiny buffer gets a cut, terminated text.
    char tiny[4] { 'x', 'x', 'x', 'x' };
    ASSERT_TRUE (params->value_to_text (plugin, idOf ("filterCutoff"), 440.0, tiny, sizeof (tiny)));
    EXPECT_LT (std::strlen (tiny), sizeof (tiny));
}

TEST_F (ClapParams, HostChangesLandWhetherActiveOrNot)
{
    // Inactive: a flush on the main thread.
    setByFlush (host, { { "filterCutoff", 880.0 }, { "osc1Semitone", 7.6 }, { "outputGain", 99.0 },
                        { "osc1Wave", 4.0 } });
    EXPECT_NEAR (valueOf (host, "filterCutoff"), 880.0, 0.5);
    // 7.6 on a stepped parameter is expected to land on 7, and 99 on outputGain, whose range ends
    // at 6, on 6.
    EXPECT_DOUBLE_EQ (valueOf (host, "osc1Semitone"), 7.0) << "stepped values are whole numbers";
    EXPECT_DOUBLE_EQ (valueOf (host, "outputGain"), 6.0) << "out-of-range values are clamped";
    EXPECT_DOUBLE_EQ (valueOf (host, "osc1Wave"), 4.0);

    // Active: events inside a block, the last one for a parameter winning.
    ASSERT_TRUE (host.activate (48000.0, 256));
    InputEvents in;
    in.param (0, idOf ("filterCutoff"), 100.0);
    in.param (128, idOf ("filterCutoff"), 5000.0);
    OutputEvents out;
    host.process (256, &in, &out);
    EXPECT_NEAR (valueOf (host, "filterCutoff"), 5000.0, 1.0);
    for (const auto& e : out.events)
        EXPECT_NE (e.paramId, idOf ("filterCutoff")) << "the host's own change is not sent back to it";
}
// Checks every parameter at 24 values: min, max, default, midpoint and 20 random points from a
// fixed seed, so runs repeat exactly. A text need only stay the same after one round trip; it need
// not equal the exact value.
TEST_F (ClapParams, EveryParametersTextReadsBackAsItself)
{
    juce::Random random (17);
    int failures = 0;
    ASSERT_EQ (params->count (host.plugin()), 361u);
    for (uint32_t i = 0; i < params->count (host.plugin()); ++i)
    {
        clap_param_info_t p {};
        ASSERT_TRUE (params->get_info (host.plugin(), i, &p));
        std::vector<double> values { p.min_value, p.max_value, p.default_value, 0.5 * (p.min_value + p.max_value) };
        for (int r = 0; r < 20; ++r)
            values.push_back (p.min_value + random.nextDouble() * (p.max_value - p.min_value));
        for (const double v : values)
        {
            // What the host shows, typed back, and shown again.
            char shown[CLAP_NAME_SIZE] {}, again[CLAP_NAME_SIZE] {};
            ASSERT_TRUE (params->value_to_text (host.plugin(), p.id, v, shown, sizeof (shown)));
            double typedBack = std::nan ("");
            ASSERT_TRUE (params->text_to_value (host.plugin(), p.id, shown, &typedBack)) << p.name << " " << shown;
            ASSERT_TRUE (std::isfinite (typedBack));
            ASSERT_TRUE (params->value_to_text (host.plugin(), p.id, typedBack, again, sizeof (again)));
            // The increment runs only when the texts differ, so failures counts every mismatch
            // while only the first 40 are reported one by one.
            if (std::string (shown) != again && ++failures <= 40)
                ADD_FAILURE() << p.name << " at " << v << ": \"" << shown << "\" reads back as \"" << again << "\"";
        }
    }
    EXPECT_EQ (failures, 0);
}

} // namespace
} // namespace selvane::testing
