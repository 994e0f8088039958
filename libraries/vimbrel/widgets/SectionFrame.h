// Rounded cards: the plain frame, and the panel whose controls dim while its section is off.
#pragma once

#include "vimbrel/theme/Theme.h"
#include "vimbrel/widgets/OffLook.h"
#include "vimbrel/widgets/SectionHeader.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace vimbrel::widgets
{
class BypassToggleChip;

// A rounded fill and an optional outline 0.5 px inside the area; what SectionFrame paints.
void paintFrame (juce::Graphics&, juce::Rectangle<int> area, juce::Colour fill, juce::Colour border, float radius, float borderWidth);

class SectionFrame : public juce::Component
{
public:
    SectionFrame();
    ~SectionFrame() override;

    // The bounds less the content inset on every side.
    juce::Rectangle<int> getContentBounds() const;

    void setFillColour (juce::Colour);
    void setBorderColour (juce::Colour);
    void setFillColourRole (theme::ColourRole);
    void setBorderColourRole (theme::ColourRole);
    // Negative, NaN or infinite values count as 0.
    void setCornerRadius (float);
    void setBorderWidth (float);
    void setContentInset (int);
    // An optional component the frame lays out over its content bounds (not owned).
    void setContent (juce::Component*);
    // The hatched band of a section that is off, behind the header row (off_look::paintBand).
    void setOffBand (bool);
    bool hasOffBand() const noexcept { return offBand; }

    juce::Colour getFillColour() const noexcept { return fillColour; }
    juce::Colour getBorderColour() const noexcept { return borderColour; }
    float getCornerRadius() const noexcept { return cornerRadius; }
    float getBorderWidth() const noexcept { return borderWidth; }
    int getContentInset() const noexcept { return contentInset; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    int contentInset = 12;
    juce::Colour fillColour;
    juce::Colour borderColour;
    float cornerRadius = 8.0f;
    float borderWidth = 0.0f;
    bool offBand = false;
    juce::Component::SafePointer<juce::Component> content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SectionFrame)
};

class BypassablePanel : public SectionFrame
{
public:
    explicit BypassablePanel (juce::String title);
    ~BypassablePanel() override;

    // An external on/off control at the title's right (not owned; may be deleted first).
    void setEnableControl (juce::Component*, int width);
    // Follows the section's state: as it is while on, greyed at bypassedAlpha while off
    // (off_look::setMuted); never disabled.
    void registerControl (juce::Component&);
    void setSectionEnabled (bool);
    bool isSectionEnabled() const noexcept { return sectionEnabled; }

    SectionTitle& getHeader() noexcept { return header; }
    int getHeaderTrailingWidth() const;

    void resized() override;

    // Dimmed, a bypassed section's labels (tertiary text) keep 3:1 on its card in every built-in theme.
    static constexpr float bypassedAlpha = off_look::alpha;
    // The header badge while the section is off.
    static constexpr const char* bypassedBadge = "BYPASSED";

protected:
    // A chip bound to the parameter, placed as the enable control; the caller keeps it alive.
    std::unique_ptr<BypassToggleChip> installEnableControl (juce::AudioProcessorValueTreeState&, const juce::String& parameterId,
                                                            const juce::String& title, const juce::String& helpText, int width);

private:
    SectionTitle header;
    std::vector<juce::Component::SafePointer<juce::Component>> registeredControls;
    bool sectionEnabled = true;
    int headerTrailingReserve = 48;
    juce::Component::SafePointer<juce::Component> enableControl;
    int enableControlWidth = 22;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BypassablePanel)
};
} // namespace vimbrel::widgets
