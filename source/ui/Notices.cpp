#include "ui/Notices.h"
#include "vimbrel/widgets/Toast.h"

namespace selvane::ui
{
void showNotice (juce::Component& editor, const juce::String& text, NoticeTone tone)
{
    // Logged too: a notice raised before the window shows would otherwise be seen by nobody.
    juce::Logger::writeToLog (juce::String (tone == NoticeTone::error ? "Notice (error): " : "Notice: ") + text);
    using vimbrel::widgets::Toast;
    Toast::show (editor, text, tone == NoticeTone::error ? Toast::error : Toast::info, tone == NoticeTone::error ? 4000 : 1600);
}
} // namespace selvane::ui
