// A gallery page built from live components: each sample is captured in its state and drawn
// with a caption into one picture, at any scale.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace gallery
{
class Sheet
{
public:
    Sheet (int width, int height, const juce::String& title, float scale);

    // A caption row across the page.
    void heading (const juce::String& text, int x, int y);
    // Draws the component at (x, y) in page units, sized as it is, with a caption under it.
    // `focused` gives it the keyboard focus first (only when a display is available).
    void place (juce::Component&, int x, int y, const juce::String& caption, bool focused = false);
    // Free drawing in page units.
    void draw (const std::function<void (juce::Graphics&)>& paint);

    juce::Image image() const { return picture; }

private:
    juce::Image picture;
    float scale;
};

// One of the product's embedded SVG icons by its file's base name ("folder-open"); null when there is none.
std::unique_ptr<juce::Drawable> embeddedIcon (const char* file);
} // namespace gallery
