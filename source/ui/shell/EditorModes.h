// The editor's overlay modes and workspace pages.
#pragma once

namespace selvane::ui
{
enum class EditorMode
{
    Workspace = 0,
    Browser = 1,
    Settings = 2,
    Help = 3
};

enum class MainPage
{
    Sound = 0,
    Perform = 1,
    Pattern = 2,
    Effects = 3,
    Matrix = 4
};

// 1..4 name the other pages; every other index is the Sound page.
constexpr MainPage pageFromIndex (int index) noexcept
{
    return index >= 1 && index <= 4 ? static_cast<MainPage> (index) : MainPage::Sound;
}
} // namespace selvane::ui
