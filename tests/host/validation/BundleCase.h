// A test run once for each built bundle (VST3, CLAP), with a fresh instance of it on demand.
#pragma once

#include "PluginUnderTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace selvane::validation
{
class BundleCase : public ::testing::TestWithParam<Format>
{
protected:
    // Null, and the test told why, when the bundle cannot load.
    std::unique_ptr<PluginUnderTest> load()
    {
        std::string error;
        auto plugin = loadPlugin (GetParam(), error);
        EXPECT_NE (plugin, nullptr) << error;
        return plugin;
    }
};
} // namespace selvane::validation
