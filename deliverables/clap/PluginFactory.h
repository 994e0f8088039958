// The one plug-in this library offers, and the factory that makes it.
#pragma once

#include <clap/plugin-factory.h>

namespace selvane::clap
{
const clap_plugin_descriptor_t& descriptor() noexcept;
const clap_plugin_factory_t& pluginFactory() noexcept;
} // namespace selvane::clap
