// The product editor embedded in a host's X11 window. Sizes cross the boundary in physical
// pixels; the editor's own limits and aspect ratio decide which sizes it takes.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace selvane::clap
{
class EditorWindow final : public juce::Component
{
public:
    // Returns false when the host refuses a size the editor asked for.
    using ResizeRequest = std::function<bool (uint32_t width, uint32_t height)>;

    // Null when the processor has no editor or no display can be reached.
    static std::unique_ptr<EditorWindow> create (juce::AudioProcessor& processor, ResizeRequest requestResize);
    ~EditorWindow() override;

    bool attachToParent (unsigned long x11Window);

    void getPhysicalSize (uint32_t& width, uint32_t& height) const;
    bool canResize() const noexcept;
    bool keepsAspectRatio (uint32_t& width, uint32_t& height) const;
    // The nearest size the editor accepts to the one given, in physical pixels.
    void adjustPhysicalSize (uint32_t& width, uint32_t& height) const;
    // True when the editor took exactly the size given.
    bool setPhysicalSize (uint32_t width, uint32_t height);

    void paint (juce::Graphics&) override;
    void resized() override;
    void childBoundsChanged (juce::Component*) override;

private:
    EditorWindow (juce::AudioProcessor&, juce::AudioProcessorEditor*, ResizeRequest);
    double pixelScale() const;
    juce::Rectangle<int> constrain (int width, int height) const;

    juce::AudioProcessor& processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    ResizeRequest requestResize;
    juce::Rectangle<int> lastEditorBounds;
    bool followingEditor = false, resizingEditor = false;
};
} // namespace selvane::clap
