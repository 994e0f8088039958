// A modal dialog around a body of the caller's (a file browser, the audio device settings): a
// title above it, a close button and an optional accept button below it. Raised with one call and
// then forgotten; it lives inside its parent, so it takes the parent's look and display scale.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vimbrel::widgets
{
struct ContentDialog
{
    struct Config
    {
        juce::String title;
        int bodyWidth = 560, bodyHeight = 400; // the title and the buttons come on top of this
        juce::String acceptLabel;              // no accept button when empty
        juce::String closeLabel { "Close" };
    };

    // The body: it may accept the dialog itself (a double-click on a file) and say when accepting
    // is possible. Both hooks are set while the dialog is open.
    class Body : public juce::Component
    {
    public:
        std::function<void()> accept;
        std::function<void (bool)> setAcceptEnabled;
        // The component that takes the keyboard when the dialog opens.
        virtual juce::Component* getFocusTarget() { return this; }
    };

    // Covers the parent with the dialog and returns at once. Exactly one callback runs, after the
    // dialog is gone: onAccept for the accept button (or the body's accept), onClose for the close
    // button, Escape or a click outside. A dialog whose parent is deleted calls nothing.
    static void show (juce::Component& parent, Config config, std::unique_ptr<Body> body, std::function<void()> onAccept,
                      std::function<void()> onClose);

    // How many such dialogs are open.
    static int getNumOpen();
};

// Text the look-and-feel shows as it is, not in capitals: paths, file and device names, versions.
// Set on a component, it holds for the component and everything inside it.
void setTextAsIs (juce::Component&);
bool isTextAsIs (const juce::Component&);

// A dialog that lists one folder's files matching a pattern ("*.xml") and opens one. onChosen gets
// the file after the dialog is gone; nothing runs when it is closed without a choice.
void showFileOpenDialog (juce::Component& parent, const juce::String& title, const juce::File& folder, const juce::String& pattern,
                         std::function<void (const juce::File&)> onChosen);

// A dialog that names a file to save: a name field (starting with `name`) over the folder's files
// matching the pattern, the folder changeable. A name that is already taken asks "Replace ...?"
// first; No goes back to the dialog. onChosen gets the file after the dialogs are gone and writes
// it (to a temporary name, then renamed); nothing runs when it is cancelled.
void showFileSaveDialog (juce::Component& parent, const juce::String& title, const juce::File& folder, const juce::String& name,
                         const juce::String& pattern, std::function<void (const juce::File&)> onChosen);
} // namespace vimbrel::widgets
