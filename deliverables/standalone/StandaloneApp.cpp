#include "StandaloneApp.h"

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#if JUCE_LINUX
 #include <csignal>
 #include <fcntl.h>
 #include <unistd.h>
#endif

namespace selvane::standalone
{
#if JUCE_LINUX
namespace
{
// The handler only writes a byte to a pipe (async-signal-safe); the message loop reads it.
int quitPipe[2] { -1, -1 };

extern "C" void onQuitSignal (int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write (quitPipe[1], &byte, 1);
}
} // namespace
#endif

void StandaloneApp::watchQuitSignals()
{
#if JUCE_LINUX
    if (quitPipe[0] >= 0 || ::pipe (quitPipe) != 0)
        return;
    for (int fd : quitPipe)
        ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) | O_NONBLOCK);
    juce::LinuxEventLoop::registerFdCallback (quitPipe[0], [this] (int fd) {
        char bytes[16];
        while (::read (fd, bytes, sizeof (bytes)) > 0) {}
        systemRequestedQuit();
    });
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction (SIGTERM, &action, nullptr);
    sigaction (SIGINT, &action, nullptr);
#endif
}

void StandaloneApp::stopWatchingQuitSignals()
{
#if JUCE_LINUX
    if (quitPipe[0] < 0)
        return;
    // A second signal while shutting down ends the process at once.
    std::signal (SIGTERM, SIG_DFL);
    std::signal (SIGINT, SIG_DFL);
    juce::LinuxEventLoop::unregisterFdCallback (quitPipe[0]);
    for (int& fd : quitPipe)
    {
        ::close (fd);
        fd = -1;
    }
#endif
}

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
    watchQuitSignals();
}

void StandaloneApp::shutdown()
{
    stopWatchingQuitSignals();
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
