// Shows a short notice over the editor.
#include "ui/shell/Notices.h"

#include "ui/Editor.h"
#include "vimbrel/widgets/Toast.h"

namespace selvane::ui
{
namespace
{
constexpr int kNoticeMs = 4000;
} // namespace

void showNotice (juce::Component& editor, const juce::String& text, NoticeTone tone)
{
    juce::Logger::writeToLog (juce::String (tone == NoticeTone::error ? "Notice (error): " : "Notice: ") + text);
    // Over the editor's design space, so the toast scales with everything else.
    auto* parent = &editor;
    if (auto* e = dynamic_cast<Editor*> (&editor))
        parent = &e->getContent();
    vimbrel::widgets::Toast::show (*parent, text, tone == NoticeTone::error ? vimbrel::widgets::Toast::error : vimbrel::widgets::Toast::info, kNoticeMs);
}
} // namespace selvane::ui
