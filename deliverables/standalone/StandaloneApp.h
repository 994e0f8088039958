// The standalone application: JUCE's own standalone client, except that its window keeps the
// client's keys (audio setup, last state, window position) in the editor's shared settings file.
#pragma once

#include "TerminationSignals.h"
#include "ui/settings/SettingsStore.h"
#include "vimbrel/widgets/Deferred.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

namespace juce
{
class StandaloneFilterWindow;
}

namespace selvane::standalone
{
class StandaloneApp : public juce::JUCEApplication
{
public:
    StandaloneApp();
    ~StandaloneApp() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override;
    void shutdown() override;
    void systemRequestedQuit() override;

    juce::StandaloneFilterWindow* getWindow() const noexcept { return mainWindow.get(); }
    ui::SettingsStore* getSettings() const noexcept { return settings.get(); }
    // An output device is open, plays and has an output to play to.
    bool isOutputOpen() const;
    // Why no output plays, as the footer says it: the JACK server is away, or no device is open.
    juce::String outputOffReason() const;
    // The audio device settings as a component, for the editor's own dialog.
    std::unique_ptr<juce::Component> makeAudioSettings();

private:
    juce::StandaloneFilterWindow* createWindow();
    void openAudioDevices();

    // Declared first so it outlives the window, which writes its position as it closes. The
    // client does not follow VIMBREL_SETTINGS_HOME: its keys stay in the default file.
    std::shared_ptr<ui::SettingsStore> settings;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
    std::unique_ptr<TerminationSignals> signals;
    // Asks to quit again once the dialogs a quit closed have gone; dropped with the application.
    vimbrel::widgets::DeferredCall quitAgain;
};
} // namespace selvane::standalone
