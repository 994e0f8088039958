// The gallery's pages: each renders one family of widgets in its states into an image.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace gallery
{
struct Page
{
    const char* fileName; // without extension
    std::function<juce::Image()> render;
};

// Every page, in the order they are written. Widgets built later add their pages here.
std::vector<Page> allPages();

// The product look-and-feel on JUCE's controls in several built-in palettes.
juce::Image productLookAndFeel();
} // namespace gallery
