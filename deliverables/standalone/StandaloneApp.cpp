#include "StandaloneApp.h"
#include "ui/shell/AudioOutput.h"

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace selvane::standalone
{
StandaloneApp::StandaloneApp()
    : settings (ui::openSettingsStore (ui::defaultSettingsFileFor (juce::CharPointer_UTF8 (JucePlugin_Name), "settings")))
{
}

StandaloneApp::~StandaloneApp() = default;

const juce::String StandaloneApp::getApplicationName() { return juce::CharPointer_UTF8 (JucePlugin_Name); }
const juce::String StandaloneApp::getApplicationVersion() { return JucePlugin_VersionString; }

juce::StandaloneFilterWindow* StandaloneApp::createWindow()
{
   #ifdef JucePlugin_PreferredChannelConfigurations
    juce::StandalonePluginHolder::PluginInOuts channels[] = { JucePlugin_PreferredChannelConfigurations };
    const juce::Array<juce::StandalonePluginHolder::PluginInOuts> channelList (channels, juce::numElementsInArray (channels));
   #else
    const juce::Array<juce::StandalonePluginHolder::PluginInOuts> channelList;
   #endif
    return new juce::StandaloneFilterWindow (getApplicationName(),
                                             juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                                             settings.get(), false, {}, nullptr, channelList);
}

// With no audio setup stored yet (a first start), a running JACK server (or PipeWire's JACK) is
// chosen over ALSA, which JUCE's device manager tries first and which would reach that server
// only through ALSA's bridge. Once stored, the user's choice stands.
void StandaloneApp::preferJackOnFirstStart (bool audioSetupStored)
{
    if (audioSetupStored || mainWindow == nullptr)
        return;
    auto& devices = mainWindow->pluginHolder->deviceManager;
    for (auto* type : devices.getAvailableDeviceTypes())
    {
        if (type->getTypeName() != "JACK")
            continue;
        type->scanForDevices();
        if (type->getDeviceNames (false).isEmpty())
            return;
        devices.setCurrentAudioDeviceType ("JACK", true);
        return;
    }
}

bool StandaloneApp::isOutputOpen() const
{
    if (mainWindow == nullptr)
        return false;
    auto* device = mainWindow->pluginHolder->deviceManager.getCurrentAudioDevice();
    return device != nullptr && device->isOpen() && device->isPlaying() && ! device->getActiveOutputChannels().isZero();
}

void StandaloneApp::initialise (const juce::String&)
{
    const bool audioSetupStored = settings != nullptr && settings->containsKey ("audioSetup");
    JackMidiInput::quietenJackMessages();
    mainWindow.reset (createWindow());
    preferJackOnFirstStart (audioSetupStored);
    auto& holder = *mainWindow->pluginHolder;
    jackMidi = std::make_unique<JackMidiInput> (holder.deviceManager, holder.player.getMidiMessageCollector(),
                                                getApplicationName() + " MIDI");
    // The editor's footer says when no output device plays and opens the audio settings.
    ui::setAudioOutputQuery ({ [this] { return isOutputOpen(); },
                               [this] {
                                   if (mainWindow != nullptr)
                                       mainWindow->pluginHolder->showAudioSettingsDialog();
                               } });
   #if JUCE_STANDALONE_FILTER_WINDOW_USE_KIOSK_MODE
    juce::Desktop::getInstance().setKioskModeComponent (mainWindow.get(), false);
   #endif
    mainWindow->setVisible (true);
    signals = std::make_unique<TerminationSignals> ([this] { systemRequestedQuit(); });
}

void StandaloneApp::shutdown()
{
    ui::setAudioOutputQuery ({});
    jackMidi = nullptr;
    signals = nullptr;
    mainWindow = nullptr;
    if (settings != nullptr)
        settings->save();
}

void StandaloneApp::systemRequestedQuit()
{
    if (mainWindow != nullptr)
        mainWindow->pluginHolder->savePluginState();

    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        juce::Timer::callAfterDelay (100, [] {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
    }
    else
    {
        quit();
    }
}
} // namespace selvane::standalone
