// A notice over a play surface while no output device is open, leading to the audio settings.
#include "ui/widgets/common/NoOutputNotice.h"

#include "ui/shell/AudioOutput.h"
#include "ui/theme/Palette.h"
#include "ui/theme/TextStyles.h"

namespace selvane::ui::widgets
{
// A program that supplies no isOutputOpen query counts as open, so only one that can report its
// device state ever shows the notice.
bool isAudioOutputOpen()
{
    const auto& audio = audioOutputQuery();
    return audio.isOutputOpen == nullptr || audio.isOutputOpen();
}

NoOutputNotice::NoOutputNotice (juce::String whatItIs) : what (std::move (whatItIs))
{
    setVisible (false);
    setTitle ("No output device");
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

bool NoOutputNotice::follow (bool outputOpen)
{
    // When the notice's visibility already matches, nothing is touched and false returns; for
    // example, a visible notice with outputOpen false gives true == true here.
    if (isVisible() == ! outputOpen)
        return false;
    setVisible (! outputOpen);
    // The description and tooltip are refreshed only on a change, so they carry the settings hint
    // as it stood when the notice last appeared.
    setDescription (getText());
    setTooltip (getText());
    return true;
}

juce::String NoOutputNotice::getText() const
{
    // The click hint is offered only when showAudioSettings exists, the same condition mouseUp
    // needs to act.
    const bool canOpen = audioOutputQuery().showAudioSettings != nullptr;
    return "No output device - " + what + "." + (canOpen ? " Click for the audio settings." : "");
}

void NoOutputNotice::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    g.setColour (palette[token::bgSurface].withAlpha (0.88f));
    g.fillRoundedRectangle (b, 3.0f);
    g.setColour (palette[token::semanticWarn]);
    g.drawRoundedRectangle (b.reduced (0.5f), 3.0f, 1.0f);
    g.setColour (palette[token::textPrimary]);
    g.setFont (fontForTextStyle (13));
    g.drawFittedText (getText(), getLocalBounds().reduced (12, 4), juce::Justification::centred, 3, 0.9f);
}

void NoOutputNotice::mouseUp (const juce::MouseEvent& e)
{
    // A press that turned into a drag does not count as a click.
    if (e.mouseWasClicked())
        if (auto show = audioOutputQuery().showAudioSettings)
            show();
}
} // namespace selvane::ui::widgets
