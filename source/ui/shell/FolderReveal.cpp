// Opens a folder in the file manager, or hands it to the recorder a test put in place.
#include "ui/shell/FolderReveal.h"

namespace selvane::ui
{
namespace
{
std::function<void (const juce::File&)>& currentRevealer()
{
    static std::function<void (const juce::File&)> revealer;
    return revealer;
}
} // namespace

void revealFolder (const juce::File& folder)
{
    if (auto& revealer = currentRevealer())
        revealer (folder);
    else
        folder.revealToUser();
}

ScopedFolderRevealer::ScopedFolderRevealer (std::function<void (const juce::File&)> revealer)
    : previous (std::exchange (currentRevealer(), std::move (revealer)))
{
}

ScopedFolderRevealer::~ScopedFolderRevealer() { currentRevealer() = std::move (previous); }
} // namespace selvane::ui
