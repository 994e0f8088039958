// The standalone's "Save current state..." and "Load a saved state...": both open inside the
// editor (no window of their own), a saved state loads back exactly, a name already taken asks
// before it is replaced (No leaves the file as it was), and a file that holds no state says so
// and changes nothing.
#include "EditorTestSupport.h"
#include "StateFileDialogs.h"
#include "support/GuiTestSupport.h"
#include "vimbrel/widgets/ConfirmDialog.h"
#include "vimbrel/widgets/ContentDialog.h"

namespace selvane::test
{
namespace
{
template <typename T>
T* findShown (juce::Component& root, const std::function<bool (T&)>& wanted = {})
{
    if (auto* c = dynamic_cast<T*> (&root); c != nullptr && c->isVisible() && (! wanted || wanted (*c)))
        return c;
    for (auto* child : root.getChildren())
        if (child->isVisible())
            if (auto* found = findShown<T> (*child, wanted))
                return found;
    return nullptr;
}

class StateFiles : public EditorCase
{
protected:
    void SetUp() override
    {
        EditorCase::SetUp();
        folder = configFolder().getChildFile ("states");
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory());
        settings.setValue ("lastStateFile", folder.getChildFile ("earlier").getFullPathName());
        openEditor();
        windows = juce::Desktop::getInstance().getNumComponents();
    }

    static juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        EXPECT_TRUE (file.loadFileAsData (block)) << file.getFullPathName();
        return block;
    }

    juce::MemoryBlock currentState()
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    juce::FileBrowserComponent& openBrowser()
    {
        EXPECT_TRUE (vimbrel::test::pumpUntil ([&] { return findShown<juce::FileBrowserComponent> (*editor) != nullptr; }));
        EXPECT_EQ (vimbrel::widgets::ContentDialog::getNumOpen(), 1);
        EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), windows) << "a window of its own opened";
        return *findShown<juce::FileBrowserComponent> (*editor);
    }

    // Presses a shown button of the open dialogs by its text.
    void press (const juce::String& text)
    {
        auto* button = findShown<juce::Button> (*editor, [&] (juce::Button& b) { return b.getButtonText() == text; });
        ASSERT_NE (button, nullptr) << text;
        ASSERT_TRUE (button->isEnabled()) << text;
        EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), windows) << "a window of its own opened";
        button->triggerClick();
        vimbrel::test::pumpMessages (60);
    }

    void save (const juce::String& name)
    {
        standalone::saveStateWithDialog (editor->getContent(), processor, &settings);
        auto& browser = openBrowser();
        EXPECT_EQ (browser.getSelectedFile (0).getParentDirectory(), folder) << "starts in the last state file's folder";
        browser.setFileName (name);
        vimbrel::test::pumpMessages (30); // the name field tells the browser of its text by a message
        press ("Save");
    }

    void load (const juce::String& name)
    {
        standalone::loadStateWithDialog (editor->getContent(), processor, &settings);
        openBrowser().setFileName (name);
        vimbrel::test::pumpMessages (30);
        press ("Open");
    }

    juce::File folder;
    juce::PropertySet settings;
    int windows = 0;
};

TEST_F (StateFiles, ASavedStateLoadsBackExactlyAndATakenNameAsksFirst)
{
    setReal (processor, "filterCutoff", 1234.0f);
    setReal (processor, "filterReso", 0.4f);
    const auto first = currentState();
    save ("my sound");
    const auto file = folder.getChildFile ("my sound");
    EXPECT_EQ (bytesOf (file), first);
    EXPECT_EQ (vimbrel::widgets::ContentDialog::getNumOpen(), 0);
    EXPECT_EQ (settings.getValue ("lastStateFile"), file.getFullPathName());
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false).size(), 1)
        << "no temporary file left";

    // The same name again: asked first; No keeps the file and goes back to the dialog.
    setReal (processor, "filterCutoff", 300.0f);
    const auto second = currentState();
    save ("my sound");
    ASSERT_EQ (vimbrel::widgets::ConfirmDialog::getNumOpen(), 1);
    press ("No");
    EXPECT_EQ (bytesOf (file), first) << "No replaced the file";
    auto& again = openBrowser();
    EXPECT_EQ (again.getSelectedFile (0), file) << "back in the dialog with the name kept";
    press ("Save");
    ASSERT_EQ (vimbrel::widgets::ConfirmDialog::getNumOpen(), 1);
    press ("Replace");
    EXPECT_EQ (bytesOf (file), second);

    // Loading brings the first state back exactly, whatever was played meanwhile.
    ASSERT_TRUE (file.replaceWithData (first.getData(), first.getSize()));
    setReal (processor, "filterCutoff", 5000.0f);
    setReal (processor, "drive", 12.0f);
    load ("my sound");
    EXPECT_EQ (vimbrel::widgets::ContentDialog::getNumOpen(), 0);
    EXPECT_FLOAT_EQ (real (processor, "filterCutoff"), 1234.0f);
    EXPECT_EQ (currentState(), first);
}

TEST_F (StateFiles, AFileThatHoldsNoStateIsRefusedWithAMessageAndChangesNothing)
{
    ASSERT_TRUE (folder.getChildFile ("notes.txt").replaceWithText ("not a state"));
    setReal (processor, "filterCutoff", 777.0f);
    const auto before = currentState();
    load ("notes.txt");
    ASSERT_EQ (vimbrel::widgets::ConfirmDialog::getNumOpen(), 1);
    EXPECT_EQ (currentState(), before);
    press ("OK");
    EXPECT_EQ (vimbrel::widgets::ConfirmDialog::getNumOpen(), 0);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), windows);
}
} // namespace
} // namespace selvane::test
