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

void StandaloneApp::initialise (const juce::String&)
{
    mainWindow.reset (createWindow());
   #if JUCE_STANDALONE_FILTER_WINDOW_USE_KIOSK_MODE
    juce::Desktop::getInstance().setKioskModeComponent (mainWindow.get(), false);
   #endif
    mainWindow->setVisible (true);
    // The editor's footer says when no output device is open and opens the audio settings.
    ui::setAudioOutputQuery ({ [this] {
                                  auto* device = mainWindow != nullptr ? mainWindow->pluginHolder->deviceManager.getCurrentAudioDevice() : nullptr;
                                  return device != nullptr && device->getActiveOutputChannels().countNumberOfSetBits() > 0;
                              },
                               [this] {
                                   if (mainWindow != nullptr)
                                       mainWindow->pluginHolder->showAudioSettingsDialog();
                               } });
    signals = std::make_unique<TerminationSignals> ([this] { systemRequestedQuit(); });
}

void StandaloneApp::shutdown()
{
    signals = nullptr;
    ui::setAudioOutputQuery ({});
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
