// A second process for the settings tests: writes keys "<prefix>0" .. "<prefix><count - 1>" one
// by one through one long-lived store over the given file, pausing between writes.
#include "ui/settings/SettingsStore.h"

#include <cstdlib>

int main (int argc, char** argv)
{
    if (argc < 4)
        return 2;
    const juce::File file (juce::String::fromUTF8 (argv[1]));
    const juce::String prefix = juce::String::fromUTF8 (argv[2]);
    const int count = std::atoi (argv[3]);
    auto store = selvane::ui::openSettingsStore (file);
    bool ok = true;
    for (int i = 0; i < count; ++i)
    {
        store->setValue (prefix + juce::String (i), i);
        ok = ok && ! store->lastSaveFailed();
        juce::Thread::sleep (2);
    }
    return ok ? 0 : 1;
}
