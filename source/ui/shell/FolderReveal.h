// Shows a folder in the desktop's file manager. On Linux that starts another program (xdg-open),
// so tests put a recorder in its place and nothing is started.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace selvane::ui
{
void revealFolder (const juce::File& folder);

// Replaces the reveal for the life of the object (tests); the previous one comes back after.
class ScopedFolderRevealer
{
public:
    explicit ScopedFolderRevealer (std::function<void (const juce::File&)> revealer);
    ~ScopedFolderRevealer();

private:
    std::function<void (const juce::File&)> previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedFolderRevealer)
};
} // namespace selvane::ui
