/*
 * Shows a caller-supplied Body inside a titled frame with a close button and an optional accept
 * button, using the same owner-and-panel pattern as the confirmation dialog. The frame gives the
 * body two hooks: `accept`, to accept from inside, and `setAcceptEnabled`, to gate the accept
 * button. Exactly one of the accept or close callbacks runs, after the panel is dismissed. File
 * open and save dialogs are built on this: a FileBrowserBody writes the valid choice into a shared
 * File, which the accept callback reads. For save, an existing file first goes through a
 * confirmation dialog, and answering No reopens the browser. A component property marks subtrees
 * whose text is to be kept as it is.
 */
#include "vimbrel/widgets/ContentDialog.h"

#include "vimbrel/theme/Theme.h"
#include "vimbrel/theme/Typography.h"
#include "vimbrel/widgets/CommandButton.h"
#include "vimbrel/widgets/ConfirmDialog.h"
#include "vimbrel/widgets/DialogOwner.h"
#include "vimbrel/widgets/SectionFrame.h"

namespace vimbrel::widgets
{
// Named, not anonymous: the library is compiled in batches with the other dialogs' files.
namespace content_dialog
{
// Shared by the frame's size, layout and paint, so preferredHeight matches what resized lays out.
constexpr int padding = 16, titleHeight = 22, gap = 8, bodyGap = 12, buttonHeight = 44, minimumButtonWidth = 96, labelPadding = 32;
// Only the property's presence matters to isTextAsIs, not its value.
const juce::Identifier textAsIsProperty ("vimbrel.textAsIs");

// A function-local static that every ContentDialogOwner registers with through its base.
// getNumOpen reports its size.
dialog_detail::OwnerList& openContentDialogs()
{
    static dialog_detail::OwnerList list;
    return list;
}

// A command button whose press runs from a copy: the press deletes the button with its dialog.
class DialogButton : public CommandButton
{
public:
    // Always the standard variant. The accept and close buttons differ only by label and position.
    explicit DialogButton (const juce::String& label) : CommandButton (label, 0)
    {
        setButtonText (label);
        setTitle (label);
        setWantsKeyboardFocus (true);
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
    }

    std::function<void()> onPress;

    using CommandButton::clicked;
    void clicked() override
    {
        // Runs from a stack copy, so the call survives the press deleting this button and its
        // onPress.
        auto action = onPress;
        if (action)
            action();
    }
};

// Frames the body with the title above and the button row below. It owns the body and both
// callbacks.
class ContentDialogFrame : public juce::Component
{
public:
    ContentDialogFrame (ContentDialog::Config c, std::unique_ptr<ContentDialog::Body> b, std::function<void()> accept, std::function<void()> close)
        : config (std::move (c)), body (std::move (b)), onAccept (std::move (accept)), onClose (std::move (close)),
          acceptButton (config.acceptLabel), closeButton (config.closeLabel)
    {
        config.title = dialog_detail::oneParagraph (config.title);
        // The frame takes no focus itself. The owner points the panel at the body's focus target.
        setWantsKeyboardFocus (false);
        setInterceptsMouseClicks (true, true);
        setOpaque (false);
        setTitle (config.title);
        addAndMakeVisible (*body);
        addAndMakeVisible (closeButton);
        addChildComponent (acceptButton);
        acceptButton.setVisible (config.acceptLabel.isNotEmpty());
        acceptButton.onPress = [this] { acceptPath(); };
        closeButton.onPress = [this] { closePath(); };
        // Both hooks capture this frame. They are set after the body is added, so calls made while
        // it is being added find them empty.
        body->accept = [this] { acceptPath(); };
        body->setAcceptEnabled = [this] (bool enabled) { acceptButton.setEnabled (enabled); };
    }

    ~ContentDialogFrame() override
    {
        // The body outlives this destructor's block, and the buttons are destroyed before it, so
        // the hooks are cleared first. Any later call from the body then finds empty functions.
        body->accept = nullptr;
        body->setAcceptEnabled = nullptr;
    }

    int preferredWidth() const { return config.bodyWidth + 2 * padding; }
    // For the file dialogs (600 × 380 body): width 632, height 16 + 22 + 12 + 380 + 12 + 44 + 16 =
    // 502.
    int preferredHeight() const { return padding + titleHeight + bodyGap + config.bodyHeight + bodyGap + buttonHeight + padding; }

    void acceptPath()
    {
        // A visible but disabled accept button also blocks body->accept and the accessibility
        // press. With no accept label, the accept path is not gated.
        if (closing || (acceptButton.isVisible() && ! acceptButton.isEnabled()))
            return;
        closing = true;
        finish (std::move (onAccept));
    }

    void closePath()
    {
        if (closing)
            return;
        closing = true;
        finish (std::move (onClose));
    }

    std::function<void()> takeCloseForDismissal()
    {
        // Used when the panel closes itself. It yields the close callback once, or nothing if a
        // path is already running.
        if (closing)
            return {};
        closing = true;
        return std::move (onClose);
    }

    void resized() override
    {
        // The title band and a gap come off the top, the button row off the bottom, and the body
        // gets everything between.
        auto area = dialog_detail::reducedFloored (getLocalBounds(), padding);
        area.removeFromTop (titleHeight + bodyGap);
        auto row = area.removeFromBottom (buttonHeight);
        area.removeFromBottom (bodyGap);
        body->setBounds (area);
        const auto font = theme::fontFor (theme::text::button);
        const auto widthFor = [&] (const juce::String& label) { return std::max (minimumButtonWidth, font.getStringWidth (label) + labelPadding); };
        // Accept takes the rightmost slot and close sits one gap to its left. Without accept,
        // close is rightmost.
        if (acceptButton.isVisible())
        {
            acceptButton.setBounds (row.removeFromRight (widthFor (config.acceptLabel)));
            row.removeFromRight (gap);
        }
        closeButton.setBounds (row.removeFromRight (widthFor (config.closeLabel)));
    }

    void paint (juce::Graphics& g) override
    {
        // Only the frame and the title are painted here. The body and buttons paint themselves.
        paintFrame (g, getLocalBounds(), theme::colourOf (theme::colour::surfaceRaised), theme::colourOf (theme::colour::borderSubtle), 8.0f, 1.0f);
        auto area = dialog_detail::reducedFloored (getLocalBounds(), padding);
        theme::drawText (g, theme::text::title, config.title, area.removeFromTop (titleHeight), theme::colourOf (theme::colour::textPrimary),
                         juce::Justification::centredLeft);
    }

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
    {
        // There is no description. The accessibility press runs the accept path, which is still
        // gated by the accept button, and cancel runs the close path.
        return dialog_detail::makeAccessibilityHandler (
            *this, [this] { return config.title; }, [] { return juce::String(); }, [this] { acceptPath(); }, [this] { closePath(); });
    }

    ContentDialog::Body& getBody() noexcept { return *body; }
    const ContentDialog::Config& getConfig() const noexcept { return config; }
    FloatingPanel* panel = nullptr;

private:
    // Dismissing deletes this frame, so the callback held on the stack runs last, after the dialog
    // is gone.
    void finish (std::function<void()> callback)
    {
        if (panel != nullptr)
            panel->dismiss(); // deletes this frame
        if (callback)
            callback();
    }

    ContentDialog::Config config;
    std::unique_ptr<ContentDialog::Body> body;
    std::function<void()> onAccept, onClose;
    DialogButton acceptButton, closeButton;
    bool closing = false;
};

// Registered in the content-dialog list through its base. The panel is sized from the frame and
// named by the flattened title.
class ContentDialogOwner : public dialog_detail::Owner
{
public:
    ContentDialogOwner (ContentDialog::Config config, std::unique_ptr<ContentDialog::Body> body, std::function<void()> onAccept,
                        std::function<void()> onClose)
        : dialog_detail::Owner (openContentDialogs()),
          frame (std::make_unique<ContentDialogFrame> (std::move (config), std::move (body), std::move (onAccept), std::move (onClose)))
    {
        makePanel (*frame, frame->preferredWidth(), frame->preferredHeight(), frame->getConfig().title);
        frame->panel = panel.get();
    }

    ~ContentDialogOwner() override { dropPanel(); }

    void open (juce::Component& parent)
    {
        // Focus goes wherever the body asks, such as the name field when saving.
        panel->setFocusTarget (frame->getBody().getFocusTarget());
        showOver (parent, [this] { return frame->takeCloseForDismissal(); });
    }

private:
    std::unique_ptr<ContentDialogFrame> frame;
};

// JUCE's file browser: the folder's list and the path box, and in save mode a name field under
// them. Open is enabled while an existing file is chosen, Save while the name names a file (not
// empty, not a folder); a double-click on a listed file (or Return in the name field) accepts.
class FileBrowserBody : public ContentDialog::Body, private juce::FileBrowserListener
{
public:
    // The pattern filters files and serves as the description, while every folder is listed. Save
    // mode starts at the suggested name inside the folder, so the name field begins filled in.
    FileBrowserBody (bool saving, const juce::File& folder, const juce::String& name, const juce::String& pattern,
                     std::shared_ptr<juce::File> chosenFile)
        : save (saving), filter (pattern, "*", pattern),
          browser ((saving ? juce::FileBrowserComponent::saveMode : juce::FileBrowserComponent::openMode) | juce::FileBrowserComponent::canSelectFiles,
                   saving ? folder.getChildFile (name) : folder, &filter, nullptr),
          chosen (std::move (chosenFile))
    {
        // Marks this body, and through the parent walk in isTextAsIs every component inside it.
        setTextAsIs (*this);
        addAndMakeVisible (browser);
        browser.addListener (this);
    }

    ~FileBrowserBody() override { browser.removeListener (this); }

    void resized() override { browser.setBounds (getLocalBounds()); }

    // Saving starts in the name field, opening in the list.
    juce::Component* getFocusTarget() override
    {
        // The first editable TextEditor among the browser's direct children is taken as the name
        // field, and read-only ones are skipped. Without a match, the body itself is the target.
        if (save)
        {
            for (auto* child : browser.getChildren())
                if (auto* field = dynamic_cast<juce::TextEditor*> (child); field != nullptr && ! field->isReadOnly())
                    return field;
        }
        else if (auto* list = dynamic_cast<juce::Component*> (browser.getDisplayComponent()))
        {
            return list;
        }
        return this;
    }

    // The first call comes while the frame is still adding the body and the hook is empty. Later
    // hierarchy changes find setAcceptEnabled set and bring the accept button into line.
    void parentHierarchyChanged() override { refresh(); }

    juce::FileBrowserComponent& getBrowser() noexcept { return browser; }

private:
    void refresh()
    {
        // Save mode accepts any non-blank name that is not a folder, whether or not the file
        // exists yet. Open mode needs an existing file. A name of only spaces leaves chosen empty
        // and Save disabled.
        const auto file = browser.getSelectedFile (0);
        const bool valid = save ? file.getFileName().trim().isNotEmpty() && ! file.isDirectory()
                                : browser.currentFileIsValid() && file.existsAsFile();
        *chosen = valid ? file : juce::File();
        if (setAcceptEnabled)
            setAcceptEnabled (valid);
    }

    void selectionChanged() override { refresh(); }
    void fileClicked (const juce::File&, const juce::MouseEvent&) override {}
    void browserRootChanged (const juce::File&) override { refresh(); }
    void fileDoubleClicked (const juce::File& file) override
    {
        refresh();
        // Folders never accept. Save needs the state just refreshed to be valid, and open needs
        // the clicked file to exist.
        if (file.isDirectory() || (save ? *chosen == juce::File() : ! file.existsAsFile()))
            return;
        *chosen = file;
        // Goes through the frame's acceptPath, so a disabled Save or Open still blocks it.
        if (accept)
            accept();
    }

    const bool save;
    juce::WildcardFileFilter filter;
    juce::FileBrowserComponent browser;
    // Shared with the accept callback, which reads it after this body has been deleted with its
    // dialog.
    std::shared_ptr<juce::File> chosen;
};
} // namespace content_dialog


void ContentDialog::show (juce::Component& parent, Config config, std::unique_ptr<Body> body, std::function<void()> onAccept,
                          std::function<void()> onClose)
{
    auto* owner = new content_dialog::ContentDialogOwner (std::move (config), std::move (body), std::move (onAccept), std::move (onClose));
    owner->open (parent);
}

int ContentDialog::getNumOpen() { return static_cast<int> (content_dialog::openContentDialogs().size()); }

// Sets the marker on this component only. Descendants inherit it through isTextAsIs.
void setTextAsIs (juce::Component& component) { component.getProperties().set (content_dialog::textAsIsProperty, true); }

bool isTextAsIs (const juce::Component& component)
{
    // Walks from the component up through its parents. Any ancestor with the property counts,
    // whatever value it holds.
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        if (c->getProperties().contains (content_dialog::textAsIsProperty))
            return true;
    return false;
}

namespace
{
// The open and save dialogs share one size: a folder's list with room for long names.
ContentDialog::Config fileDialogConfig (const juce::String& title, const juce::String& acceptLabel)
{
    ContentDialog::Config config;
    config.title = title;
    config.acceptLabel = acceptLabel;
    config.closeLabel = "Cancel";
    // The list gets a 600 × 380 body, so the frame is 632 × 502.
    config.bodyWidth = 600;
    config.bodyHeight = 380;
    return config;
}
} // namespace

void showFileOpenDialog (juce::Component& parent, const juce::String& title, const juce::File& folder, const juce::String& pattern,
                         std::function<void (const juce::File&)> onChosen)
{
    // The body writes the choice here, and the accept callback reads it after the dialog is gone.
    auto chosen = std::make_shared<juce::File>();
    ContentDialog::show (parent, fileDialogConfig (title, "Open"), std::make_unique<content_dialog::FileBrowserBody> (false, folder, juce::String(), pattern, chosen),
                         [chosen, onChosen = std::move (onChosen)] {
                             // An empty File means no valid choice, so onChosen is not called.
                             // Closing passes no callback.
                             if (onChosen && *chosen != juce::File())
                                 onChosen (*chosen);
                         },
                         nullptr);
}

void showFileSaveDialog (juce::Component& parent, const juce::String& title, const juce::File& folder, const juce::String& name,
                         const juce::String& pattern, std::function<void (const juce::File&)> onChosen)
{
    auto chosen = std::make_shared<juce::File>();
    // Lets the accept callback find out whether the parent was deleted while the browser was open.
    juce::Component::SafePointer<juce::Component> safeParent (&parent);
    ContentDialog::show (parent, fileDialogConfig (title, "Save"), std::make_unique<content_dialog::FileBrowserBody> (true, folder, name, pattern, chosen),
                         [chosen, safeParent, title, pattern, onChosen = std::move (onChosen)] {
                             // Copied before any further dialog opens, so later changes to the
                             // shared File do not affect this answer.
                             const auto file = *chosen;
                             auto* owner = safeParent.getComponent();
                             if (file == juce::File() || ! onChosen)
                                 return;
                             // A new file is delivered at once. An existing file is also delivered
                             // without asking if the parent is gone, because there is nothing to
                             // show the question over.
                             if (! file.exists() || owner == nullptr)
                             {
                                 onChosen (file);
                                 return;
                             }
                             // Kind 1 adds the warning sign and shows the confirm in the error
                             // colour. "No" is the cancel button, which gets the initial focus.
                             ConfirmDialog::Config ask;
                             ask.title = "Replace \"" + file.getFileName() + "\"?";
                             ask.message = "A file of that name is already in " + file.getParentDirectory().getFullPathName()
                                           + ". Replacing it overwrites what it holds.";
                             ask.confirmLabel = "Replace";
                             ask.cancelLabel = "No";
                             ask.kind = 1;
                             ConfirmDialog::show (
                                 *owner, std::move (ask), [file, onChosen] { onChosen (file); },
                                 [safeParent, title, file, pattern, onChosen] {
                                     if (auto* back = safeParent.getComponent())
                                         showFileSaveDialog (*back, title, file.getParentDirectory(), file.getFileName(), pattern, onChosen);
                                 },
                                 nullptr);
                         },
                         nullptr);
}
} // namespace vimbrel::widgets
