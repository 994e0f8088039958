#include "vimbrel/widgets/DragCursor.h"

namespace vimbrel::widgets
{
namespace
{
// An open hand: palm and four fingers, dark with a light outline so it reads on any theme.
juce::Image drawOpenHand()
{
    constexpr int size = 24;
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    juce::Path hand;
    hand.addRoundedRectangle (6.0f, 11.0f, 12.0f, 9.0f, 3.0f);
    for (int finger = 0; finger < 4; ++finger)
        hand.addRoundedRectangle (6.0f + 3.0f * (float) finger, finger == 0 || finger == 3 ? 6.0f : 4.0f, 2.6f, 10.0f, 1.3f);
    hand.addRoundedRectangle (3.0f, 12.0f, 5.0f, 2.6f, 1.3f); // thumb
    g.setColour (juce::Colours::white);
    g.strokePath (hand, juce::PathStrokeType (2.0f));
    g.setColour (juce::Colours::black);
    g.fillPath (hand);
    return image;
}
} // namespace

juce::MouseCursor dragCursor()
{
    static const juce::Image picture = drawOpenHand();
    return { picture, 12, 12 };
}
} // namespace vimbrel::widgets
