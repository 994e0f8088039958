// The standalone's audio device as the editor shows it: with no output device the footer says so
// and its readout opens the audio settings; a plug-in's editor never claims a missing device; and
// what the JACK device's MIDI input passes on to the processor.
#include "EditorTestSupport.h"
#include "vimbrel/widgets/ContentDialog.h"
#include "JackDevice.h"
#include "StandaloneApp.h"
#include "ui/shell/AudioOutput.h"
#include "ui/shell/StatusFooter.h"
#include "widgets/support/GuiTestSupport.h"

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace
{
using namespace selvane;
using selvane::test::EditorCase;
using ui::widgets::StatusFooter;

const juce::String kDot (juce::CharPointer_UTF8 (" \xc2\xb7 "));

TEST_F (EditorCase, TheFooterSaysWhenNoOutputPlaysAndReturnsToTheRate)
{
    StatusFooter footer (processor.getParameterTree());
    const auto normal = footer.getAudioStatusText();
    EXPECT_EQ (normal, "ON" + kDot + "48 kHz" + kDot + "CPU 0%");

    footer.setAudioOutputOpen (false);
    EXPECT_FALSE (footer.isAudioOutputOpen());
    EXPECT_EQ (footer.getAudioStatusText(), "OFF" + kDot + "no output device");
    EXPECT_NE (footer.getAudioStatusColour(), StatusFooter (processor.getParameterTree()).getAudioStatusColour());
    // The rate and load still move underneath and show once an output plays again.
    footer.setSampleRate (44100.0);
    EXPECT_EQ (footer.getAudioStatusText(), "OFF" + kDot + "no output device");
    footer.setAudioOutputOpen (true);
    EXPECT_EQ (footer.getAudioStatusText(), "ON" + kDot + "44.1 kHz" + kDot + "CPU 0%");
}

TEST_F (EditorCase, APlugInEditorNeverReportsAMissingDevice)
{
    ASSERT_EQ (ui::audioOutputQuery().isOutputOpen, nullptr); // no standalone has set a query
    auto& editor = openEditor();
    editor.pollStatus();
    EXPECT_TRUE (editor.getFooter().isAudioOutputOpen());
}

// The standalone knows why nothing plays while its JACK server is away: the footer says that, and
// goes back to the plain message once the program has no reason to give.
TEST_F (EditorCase, TheFooterGivesTheProgramsReasonForNoOutput)
{
    auto& editor = openEditor();
    juce::String reason = "waiting for the JACK server";
    ui::setAudioOutputQuery ({ [] { return false; }, {}, [&] { return reason; } });
    editor.pollStatus();
    EXPECT_EQ (editor.getFooter().getAudioStatusText(), "OFF" + kDot + "waiting for the JACK server");
    reason.clear();
    editor.pollStatus();
    EXPECT_EQ (editor.getFooter().getAudioStatusText(), "OFF" + kDot + "no output device");
    ui::setAudioOutputQuery ({});
}

// The audio settings open as a dialog inside the editor, titled for what they are.
juce::Component* findAudioSettingsDialog (juce::Component& root)
{
    if (root.getTitle() == "Audio settings" && root.isShowing())
        return &root;
    for (auto* child : root.getChildren())
        if (auto* found = findAudioSettingsDialog (*child))
            return found;
    return nullptr;
}

void clickAt (juce::ComponentPeer& peer, juce::Point<float> position)
{
    static juce::int64 clock = 1000;
    const auto send = [&] (juce::ModifierKeys mods) {
        clock += 50;
        juce::ModifierKeys::currentModifiers = mods;
        peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, mods,
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, clock);
        vimbrel::test::pumpMessages (5);
    };
    send ({});
    send (juce::ModifierKeys::leftButtonModifier);
    send ({});
    clock += 1000;
}

// "<< none >>" chosen in the audio settings: the device manager closes its device, the footer
// says so within a poll, and a click on the readout opens the audio settings.
TEST_F (EditorCase, TheStandaloneWithNoOutputDeviceSaysSoAndOffersItsAudioSettings)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display";
    standalone::StandaloneApp app;
    app.initialise ({});
    ASSERT_NE (app.getWindow(), nullptr);
    vimbrel::test::pumpUntil ([&] { return app.getWindow()->isShowing(); });
    auto& holder = *app.getWindow()->pluginHolder;
    auto* editor = dynamic_cast<ui::Editor*> (holder.processor->getActiveEditor());
    ASSERT_NE (editor, nullptr);

    auto setup = holder.deviceManager.getAudioDeviceSetup();
    setup.outputDeviceName = {};
    setup.inputDeviceName = {};
    EXPECT_TRUE (holder.deviceManager.setAudioDeviceSetup (setup, true).isEmpty());
    EXPECT_FALSE (app.isOutputOpen());
    ASSERT_NE (ui::audioOutputQuery().isOutputOpen, nullptr);
    EXPECT_FALSE (ui::audioOutputQuery().isOutputOpen());

    auto& footer = editor->getFooter();
    EXPECT_TRUE (vimbrel::test::pumpUntil ([&] { return ! footer.isAudioOutputOpen(); }, 5000));
    EXPECT_EQ (footer.getAudioStatusText(), "OFF" + kDot + "no output device");

    auto& readout = footer.getAudioReadout();
    ASSERT_TRUE (readout.isShowing());
    auto* peer = app.getWindow()->getPeer();
    ASSERT_NE (peer, nullptr);
    // A new window is entered at the real pointer when it opens under it. Handled late on a busy
    // machine, that enter would move the mouse off the readout between the click's press and release.
    auto& window = peer->getComponent();
    if (window.getScreenBounds().contains (juce::Desktop::getMousePosition()))
        vimbrel::test::pumpUntil (
            [&] {
                auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
                return under != nullptr && (under == &window || window.isParentOf (under));
            },
            5000);
    clickAt (*peer, peer->getComponent().getLocalPoint (&readout, readout.getLocalBounds().getCentre()).toFloat());
    // The settings window scans the audio devices as it opens: seconds under a sanitizer on a busy machine.
    EXPECT_TRUE (vimbrel::test::pumpUntil ([&] { return findAudioSettingsDialog (*editor) != nullptr; }, 20000));
    EXPECT_EQ (vimbrel::widgets::ContentDialog::getNumOpen(), 1);
    app.shutdown();
    EXPECT_EQ (ui::audioOutputQuery().isOutputOpen, nullptr); // the query goes with the application
}

TEST (JackDeviceMidiInput, PassesWholeChannelMessagesOnly)
{
    const std::vector<std::pair<const char*, std::vector<unsigned char>>> cases[] {
        { { "note on", { 0x90, 60, 100 } }, { "note off", { 0x81, 60, 0 } }, { "pitch wheel", { 0xe0, 0, 64 } },
          { "controller", { 0xb0, 1, 90 } }, { "program change", { 0xc0, 5 } }, { "channel pressure", { 0xd3, 40 } } },
        { { "system exclusive", { 0xf0, 0x7e, 0xf7 } }, { "clock", { 0xf8 } }, { "running status", { 60, 100 } },
          { "short note on", { 0x90, 60 } }, { "long program change", { 0xc0, 5, 1 } }, { "data byte out of range", { 0x90, 200, 100 } },
          { "four bytes", { 0x90, 60, 100, 0 } }, { "empty", {} } },
    };
    for (int passes = 1; passes >= 0; --passes)
        for (const auto& [name, bytes] : cases[1 - passes])
        {
            juce::MidiMessageCollector collector;
            collector.reset (48000.0);
            standalone::JackDeviceType::forward (collector, bytes.data(), bytes.size(),
                                                juce::Time::getMillisecondCounterHiRes() * 0.001);
            juce::MidiBuffer block;
            collector.removeNextBlockOfMessages (block, 512);
            EXPECT_EQ (block.getNumEvents(), passes) << name;
        }
}
} // namespace
