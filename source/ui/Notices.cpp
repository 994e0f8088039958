/*
 * Writes each notice to the JUCE log as one line, with error notices given their own prefix.
 */
#include "ui/Notices.h"

namespace selvane::ui
{
void showNotice (juce::Component&, const juce::String& text, NoticeTone tone)
{
    juce::Logger::writeToLog (juce::String (tone == NoticeTone::error ? "Notice (error): " : "Notice: ") + text);
}
} // namespace selvane::ui
