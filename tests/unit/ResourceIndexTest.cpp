// The embedded resources found by name: exact names only, whatever their hash.
#include "presets/ResourceIndex.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace
{
// The hash the generated index switches on.
juce::uint32 nameHash (const char* name)
{
    juce::uint32 h = 0;
    while (*name != 0)
        h = 31u * h + (juce::uint32) (signed char) *name++;
    return h;
}

juce::String sourceFile (const char* relative)
{
    return juce::File (SELVANE_TEST_FIXTURES).getParentDirectory().getParentDirectory().getChildFile (relative).loadFileAsString();
}

TEST (ResourceIndex, NamesFindTheirResourceAndNothingElse)
{
    struct Case
    {
        const char* name;
        const char* file; // the resource's source file, or null when the lookup must fail
    };
    const Case cases[] {
        { "init_clean_xml", "resources/presets/init_clean.xml" },
        { "manifest_xml", "resources/manifest.xml" },
        { "init_clean.xml", nullptr }, // a file name, not a resource name
        { "INIT_CLEAN_XML", nullptr },
        { "init_clean_xm", nullptr },
        { "", nullptr },
        { "jOit_clean_xml", nullptr }, // same hash as init_clean_xml
        { "chevrondown_svg", nullptr }, // set 1 is referenced directly, never by name
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        int size = -1;
        const char* data = BinaryData::getNamedResource (c.name, size);
        if (c.file == nullptr)
        {
            EXPECT_EQ (data, nullptr);
            EXPECT_EQ (size, 0);
            continue;
        }
        ASSERT_NE (data, nullptr);
        const auto expected = sourceFile (c.file);
        EXPECT_EQ (size, (int) expected.getNumBytesAsUTF8());
        EXPECT_EQ (juce::String::fromUTF8 (data, size), expected);
    }

    int size = -1;
    EXPECT_EQ (BinaryData::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
}

TEST (ResourceIndex, ANameThatOnlySharesAHashIsNotFound)
{
    ASSERT_EQ (nameHash ("jOit_clean_xml"), nameHash ("init_clean_xml")) << "the case needs a real collision";
    int size = -1;
    EXPECT_EQ (BinaryData::getNamedResource ("jOit_clean_xml", size), nullptr);
    EXPECT_EQ (size, 0);
}

TEST (ResourceIndex, FileNamesBecomeResourceNames)
{
    const std::pair<const char*, const char*> cases[] {
        { "init_clean.xml", "init_clean_xml" },   { "chevron-down.svg", "chevrondown_svg" },
        { "acid seq.xml", "acid_seq_xml" },       { "bell_cosmic_preview.png", "bell_cosmic_preview_png" },
        { "", "" },                               { "a/b\\c.xml", "abc_xml" },
    };
    for (const auto& [file, resource] : cases)
        EXPECT_EQ (selvane::presets::resourceNameFor (file), resource) << file;
}
} // namespace
