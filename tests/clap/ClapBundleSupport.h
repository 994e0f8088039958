// Shared pieces of the CLAP host tests: the built bundle, loaded once, and small helpers.
#pragma once

#include "ClapTestHost.h"
#include "support/SampleMeasures.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace selvane::testing
{
// The built Selvane.clap, opened once for the whole run and initialised through its entry.
inline ClapLibrary& bundle()
{
    static ClapLibrary library (SELVANE_CLAP_PATH);
    return library;
}

inline const clap_plugin_factory_t& bundleFactory()
{
    const auto* factory = bundle().factory();
    if (factory == nullptr)
        throw std::runtime_error ("Selvane.clap did not load: " + bundle().error());
    return *factory;
}

// The id hosts know a parameter by: the same number the VST3 build uses for its text ID.
inline clap_id idOf (const char* parameterId)
{
    return static_cast<clap_id> (static_cast<juce::uint32> (juce::String (parameterId).hashCode()) & 0x7fffffffu);
}

inline std::vector<uint8_t> saveState (TestHost& host)
{
    const auto* state = host.extension<clap_plugin_state_t> (CLAP_EXT_STATE);
    MemoryOutStream out;
    if (state == nullptr || ! state->save (host.plugin(), &out.stream))
        return {};
    return out.data;
}

inline double valueOf (TestHost& host, const char* parameterId)
{
    const auto* params = host.extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    double v = std::nan ("");
    if (params != nullptr)
        params->get_value (host.plugin(), idOf (parameterId), &v);
    return v;
}

// Sets parameters the way a host does while the plug-in is inactive: through a flush.
inline void setByFlush (TestHost& host, const std::vector<std::pair<const char*, double>>& values)
{
    InputEvents in;
    for (const auto& [id, value] : values)
        in.param (0, idOf (id), value);
    OutputEvents out;
    host.extension<clap_plugin_params_t> (CLAP_EXT_PARAMS)->flush (host.plugin(), in.get(), out.get());
}
// Opens the editor. JUCE inside the plug-in tries the display twice and then does without one
// until it restarts; the test Xvfb on a busy machine refuses a connection now and then, so the
// plug-in is reloaded (restarting JUCE when it is the only instance) and asked again.
inline bool createEditor (TestHost& host, int attempts = 5)
{
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        const auto* gui = host.extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
        if (gui != nullptr && gui->create (host.plugin(), CLAP_WINDOW_API_X11, false))
            return true;
        host.unload();
        if (host.load (bundleFactory()) == nullptr)
            return false;
    }
    return false;
}
} // namespace selvane::testing
