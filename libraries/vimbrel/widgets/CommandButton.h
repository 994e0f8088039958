// The library's text command button (with an optional leading icon) and its icon-only sibling.
#pragma once

#include "vimbrel/theme/SurfacePainter.h"
#include "vimbrel/widgets/IconPainter.h"
#include "vimbrel/widgets/PrimaryButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vimbrel::widgets
{
// Colour of a command's text and icon: disabled, destructive, active, then by the surface state.
juce::Colour commandContentColour (const theme::SurfaceState&, int buttonVariant);

// Width of a run of text in a font, whitespace included, rounded up.
int measureTextWidth (const juce::Font&, const juce::String&);

// The smallest width on the 44, 96, 148, ... grid that is at least `need`.
int snapButtonWidth (int need);
// A button width on that grid that fits the text (and an icon when asked).
int buttonWidthForText (const juce::Font&, const juce::String& text, bool withIcon);
// The same in the command fonts: small labels up to 8 characters, labels beyond.
int commandButtonWidthFor (const juce::String& text, bool withIcon);

class CommandButton : public PrimaryButton
{
public:
    // 0 standard, 1 alternative (painted as standard), 2 destructive.
    CommandButton (juce::String text, int variant);
    ~CommandButton() override;

    void setIcon (IconPainter painter, int sizePx);
    void setVariant (int newVariant);
    int getVariant() const noexcept { return variant; }
    int getIconSize() const noexcept { return iconSize; }

    // Where the icon square and the text go inside a text area, for an icon of `size` and a
    // text `textWidth` wide.
    struct IconLayout
    {
        juce::Rectangle<float> icon;
        juce::Rectangle<int> text;
    };
    static IconLayout layoutIcon (juce::Rectangle<int> textArea, int textWidth, int size);

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    int variant = 0;
    IconPainter iconPainter;
    int iconSize = 16;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CommandButton)
};

class IconButton : public PrimaryButton
{
public:
    IconButton (juce::String name, IconPainter painter);
    ~IconButton() override;

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    IconPainter iconPainter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconButton)
};
} // namespace vimbrel::widgets
