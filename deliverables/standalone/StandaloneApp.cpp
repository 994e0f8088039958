#include "StandaloneApp.h"
#include "JackDevice.h"
#include "StateFileDialogs.h"
#include "ui/Editor.h"
#include "ui/shell/AudioOutput.h"
#include "ui/shell/StatusFooter.h"

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <iostream>
#include <limits>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace selvane::standalone
{
namespace
{
// Where a window of these bounds goes to lie wholly on a screen area, as near as it can to where
// it is wanted; one larger than the area keeps its top-left corner (and so its title bar) on it.
juce::Point<int> onScreen (juce::Rectangle<int> bounds, juce::Point<int> wanted, juce::Rectangle<int> area)
{
    return { juce::jlimit (area.getX(), juce::jmax (area.getX(), area.getRight() - bounds.getWidth()), wanted.x),
             juce::jlimit (area.getY(), juce::jmax (area.getY(), area.getBottom() - bounds.getHeight()), wanted.y) };
}

// JUCE's window, whose options menu opens the audio settings and the state files in the editor's
// own dialogs (its theme and display scale) instead of windows in JUCE's look.
class Window : public juce::StandaloneFilterWindow
{
public:
    Window (const juce::String& title, juce::Colour background, juce::PropertySet* settings, const juce::AudioDeviceManager::AudioDeviceSetup* setup,
            const juce::Array<juce::StandalonePluginHolder::PluginInOuts>& channels)
        : juce::StandaloneFilterWindow (title, background, settings, true, {}, setup, channels)
    {
        screenLimit.inner = getConstrainer();
        setConstrainer (&screenLimit);
    }
    ~Window() override { setConstrainer (screenLimit.inner); }

private:
    // A drag of the window's border or corner grows it with the editor's proportions: past the
    // screen's edge, the footer (pages, audio settings) went out of reach. It stops at the
    // largest size that lies on the screen. A window already larger than its screen (a scale
    // chosen so on purpose) can still shrink, not grow.
    struct ScreenLimit : juce::ComponentBoundsConstrainer
    {
        void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous, const juce::Rectangle<int>& limits,
                          bool top, bool left, bool bottom, bool right) override
        {
            const auto check = [&] (juce::Rectangle<int>& b) {
                if (inner != nullptr)
                    inner->checkBounds (b, previous, limits, top, left, bottom, right);
            };
            check (bounds);
            if (! (top || left || bottom || right) || limits.isEmpty() || limits.getWidth() >= std::numeric_limits<int>::max() / 2)
                return;
            // The space from the edges the drag keeps to the screen's edges.
            const int roomWidth = left ? previous.getRight() - limits.getX() : limits.getRight() - bounds.getX();
            const int roomHeight = top ? previous.getBottom() - limits.getY() : limits.getBottom() - bounds.getY();
            const auto fits = [&] (const juce::Rectangle<int>& b) { return b.getWidth() <= roomWidth && b.getHeight() <= roomHeight; };
            if (fits (bounds) || (bounds.getWidth() <= previous.getWidth() && bounds.getHeight() <= previous.getHeight()))
                return;
            // Shrink the request in proportion until the editor's own sizes fit (its scale steps
            // round, so a pixel or two more may be needed).
            const double shrink = juce::jmin (1.0, juce::jmin (roomWidth / (double) bounds.getWidth(), roomHeight / (double) bounds.getHeight()));
            auto request = bounds.withSize (juce::roundToInt (bounds.getWidth() * shrink), juce::roundToInt (bounds.getHeight() * shrink));
            auto fitted = previous;
            for (int attempt = 0; attempt < 16 && request.getWidth() > 0 && request.getHeight() > 0; ++attempt)
            {
                auto candidate = request;
                if (left)
                    candidate.setX (previous.getRight() - candidate.getWidth());
                if (top)
                    candidate.setY (previous.getBottom() - candidate.getHeight());
                check (candidate);
                if (fits (candidate))
                {
                    fitted = candidate;
                    break;
                }
                request = request.withSize (request.getWidth() - 2, request.getHeight() - 2);
            }
            // Never a grab that makes the window jump smaller than it was.
            bounds = fitted.getWidth() >= previous.getWidth() || fitted.getHeight() >= previous.getHeight() ? fitted : previous;
        }

        juce::ComponentBoundsConstrainer* inner = nullptr;
    } screenLimit;

    // A scale chosen in the editor grows the window from its top-left corner: one that then
    // reaches past its screen's right or bottom edge moves back onto the screen where it fits
    // there. Not while the user drags the window's border or corner, whose size and place they
    // choose themselves.
    void childBoundsChanged (juce::Component* child) override
    {
        juce::StandaloneFilterWindow::childBoundsChanged (child);
        const auto dragged = [] (const juce::Component* c) { return c != nullptr && c->isMouseButtonDown(); };
        if (! isOnDesktop() || dragged (resizableBorder.get()) || dragged (resizableCorner.get()))
            return;
        if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getBounds()))
            setTopLeftPosition (onScreen (getBounds(), getPosition(), display->userArea));
    }

    void buttonClicked (juce::Button*) override
    {
        juce::PopupMenu m;
        m.addItem (1, "Audio settings...");
        m.addSeparator();
        m.addItem (2, "Save current state...");
        m.addItem (3, "Load a saved state...");
        m.addSeparator();
        m.addItem (4, "Reset to default state");
        juce::Component::SafePointer<Window> self (this);
        m.showMenuAsync (juce::PopupMenu::Options(), [self] (int result) {
            if (self == nullptr || result == 0)
                return;
            auto* processor = self->getAudioProcessor();
            auto* editor = dynamic_cast<ui::Editor*> (processor->getActiveEditor());
            auto* settings = self->pluginHolder->settings.get();
            if (result == 1 && editor != nullptr && editor->getFooter().getAudioSettingsButton().onClick)
                editor->getFooter().getAudioSettingsButton().onClick();
            else if (result == 2 && editor != nullptr)
                saveStateWithDialog (editor->getContent(), *processor, settings);
            else if (result == 3 && editor != nullptr)
                loadStateWithDialog (editor->getContent(), *processor, settings);
            else
                self->handleMenuResult (result);
        });
    }
};

// A window that opens larger than its screen has its title bar and the editor's header and footer
// off screen, out of the pointer's reach (150 % is 2006 x 1423 with JUCE's frame; JUCE centres it
// on a 1920 x 1080 screen at -40, -168). The editor then opens at the largest scale step up to its
// stored one whose window fits the screen it opens on, and the window lies wholly on that screen.
void fitWindowToItsScreen (juce::StandaloneFilterWindow& window, bool placedByPosition)
{
    auto* editor = dynamic_cast<ui::Editor*> (window.getAudioProcessor()->getActiveEditor());
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window.getBounds());
    if (editor == nullptr || display == nullptr)
        return;
    const auto area = display->userArea;
    const int frameWidth = window.getWidth() - editor->getWidth(), frameHeight = window.getHeight() - editor->getHeight();
    const auto fits = [&] (float scale) {
        return juce::roundToInt (scale * ui::Editor::kDesignWidth) + frameWidth <= area.getWidth()
               && juce::roundToInt (scale * ui::Editor::kDesignHeight) + frameHeight <= area.getHeight();
    };
    const float stored = editor->getDisplayScale();
    if (! fits (stored))
    {
        float scale = ui::Editor::kMinScale;
        for (const float step : { 1.5f, 1.25f, 1.0f })
            if (step < stored && fits (step))
            {
                scale = step;
                break;
            }
        // The user's own choice stays stored: back on a screen it fits, it opens at that again.
        editor->setDisplayScale (scale, false);
    }
    // JUCE placed the window by its size before the fit: centred on the main screen on a first
    // start, or at its stored position held to the screen only when it fitted.
    const auto bounds = window.getBounds();
    const auto wanted = placedByPosition ? bounds.getPosition() : area.withSizeKeepingCentre (bounds.getWidth(), bounds.getHeight()).getPosition();
    window.setTopLeftPosition (onScreen (bounds, wanted, area));
}
} // namespace

StandaloneApp::StandaloneApp()
    : settings (ui::openSettingsStore (ui::defaultSettingsFileFor (juce::CharPointer_UTF8 (JucePlugin_Name), "settings")))
{
   #if defined(__GLIBC__)
    // The editor paints through short-lived pictures of up to a few megabytes (a frame's edges
    // at 150 %, a page's first paint). glibc raises its mmap threshold to the size of the first
    // such block freed, after which they come from the heap, and the holes they leave there stay
    // resident: visiting every page at 150 % kept about 6 MB more. A fixed threshold hands each
    // one back to the system as it is freed.
    constexpr int kMmapThresholdBytes = 256 * 1024;
    mallopt (M_MMAP_THRESHOLD, kMmapThresholdBytes);
   #endif
}

StandaloneApp::~StandaloneApp() = default;

const juce::String StandaloneApp::getApplicationName() { return juce::CharPointer_UTF8 (JucePlugin_Name); }
const juce::String StandaloneApp::getApplicationVersion() { return JucePlugin_VersionString; }

// JUCE's holder opens its audio device while it is built, before the JACK device type of ours
// has joined its device manager. So it is built on a copy of the settings without the audio
// setup, asked for an output no device has (it opens nothing), and handed the shared store after.
juce::StandaloneFilterWindow* StandaloneApp::createWindow()
{
   #ifdef JucePlugin_PreferredChannelConfigurations
    juce::StandalonePluginHolder::PluginInOuts channels[] = { JucePlugin_PreferredChannelConfigurations };
    const juce::Array<juce::StandalonePluginHolder::PluginInOuts> channelList (channels, juce::numElementsInArray (channels));
   #else
    const juce::Array<juce::StandalonePluginHolder::PluginInOuts> channelList;
   #endif
    auto* firstSettings = new juce::PropertySet (false);
    if (settings != nullptr)
        firstSettings->getAllProperties() = settings->getAllProperties();
    firstSettings->removeValue ("audioSetup");
    juce::AudioDeviceManager::AudioDeviceSetup noDevice;
    noDevice.outputDeviceName = "-";
    auto* window = new Window (getApplicationName(), juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                               firstSettings, &noDevice, channelList);
    window->pluginHolder->settings.set (settings.get(), false);
    // (The holder has just deleted the copy it was built on; the store holds the same keys.)
    fitWindowToItsScreen (*window, settings != nullptr && settings->containsKey ("windowX") && settings->containsKey ("windowY"));
    // The window's own Options button is for the mouse: Tab keeps to the editor's controls.
    for (auto* child : window->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
        {
            button->setWantsKeyboardFocus (false);
            button->setMouseClickGrabsKeyboardFocus (false);
        }
    return window;
}

// The stored audio setup opens again. With none stored yet (a first start), a running JACK server
// (or PipeWire's JACK) is chosen over ALSA, which the device manager tries first and which would
// reach that server only through ALSA's bridge. A stored device that is gone gives way to the
// first one there is, and the program says so.
void StandaloneApp::openAudioDevices()
{
    auto& holder = *mainWindow->pluginHolder;
    auto& devices = holder.deviceManager;
    auto ownJack = std::make_unique<JackDeviceType> (getApplicationName(), holder.player.getMidiMessageCollector());
    auto& jack = *ownJack;
    jack.scanForDevices();
    const auto jackDevices = jack.getDeviceNames (false);
    devices.addAudioDeviceType (std::move (ownJack));

    auto stored = settings != nullptr ? settings->getXmlValue ("audioSetup") : nullptr;
    const int inputs = holder.getNumInputChannels(), outputs = holder.getNumOutputChannels();
    if (stored == nullptr && ! jackDevices.isEmpty())
    {
        juce::XmlElement firstStart ("DEVICESETUP");
        firstStart.setAttribute ("deviceType", "JACK");
        firstStart.setAttribute ("audioOutputDeviceName", jackDevices[0]);
        devices.initialise (inputs, outputs, &firstStart, true);
        return;
    }
    const auto error = devices.initialise (inputs, outputs, stored.get(), true);
    if (stored == nullptr)
        return;
    const auto type = stored->getStringAttribute ("deviceType");
    const auto name = stored->getStringAttribute ("audioOutputDeviceName");
    auto* device = devices.getCurrentAudioDevice();
    if (device != nullptr && device->getTypeName() == type && (name.isEmpty() || device->getName() == name))
        return;
    const auto why = type == jack.getTypeName() && jack.getScanError().isNotEmpty() ? jack.getScanError() : error.trim();
    std::cerr << getApplicationName() << ": the stored audio device \"" << name << "\" (" << type << ") is not available"
              << (why.isNotEmpty() ? " (" + why + ")" : juce::String()) << "; "
              << (device != nullptr ? "playing through \"" + device->getName() + "\" (" + device->getTypeName() + ") instead"
                                    : juce::String ("no output device is open"))
              << std::endl;
}

// The device settings the editor shows in its own dialog: devices, channels, rate, buffer and the
// MIDI inputs (the synth has no audio input to choose).
std::unique_ptr<juce::Component> StandaloneApp::makeAudioSettings()
{
    if (mainWindow == nullptr)
        return nullptr;
    auto& holder = *mainWindow->pluginHolder;
    auto selector = std::make_unique<juce::AudioDeviceSelectorComponent> (holder.deviceManager, 0, holder.getNumInputChannels(), 0,
                                                                          juce::jmax (1, holder.getNumOutputChannels()), true, false, true,
                                                                          false);
    selector->setSize (520, 420);
    return selector;
}

bool StandaloneApp::isOutputOpen() const
{
    if (mainWindow == nullptr)
        return false;
    auto* device = mainWindow->pluginHolder->deviceManager.getCurrentAudioDevice();
    return device != nullptr && device->isOpen() && device->isPlaying() && ! device->getActiveOutputChannels().isZero();
}

juce::String StandaloneApp::outputOffReason() const
{
    if (mainWindow != nullptr && JackDeviceType::isWaitingForServer (mainWindow->pluginHolder->deviceManager.getCurrentAudioDevice()))
        return "waiting for the JACK server";
    return {};
}

void StandaloneApp::initialise (const juce::String&)
{
    // First of all: the window exists on the display (and a session may end it) while the audio
    // devices still open, which takes seconds on a busy machine. A signal in that time waits in
    // the pipe until the message loop runs, then saves and quits as any other.
    signals = std::make_unique<TerminationSignals> ([this] { systemRequestedQuit(); });
    JackDeviceType::quietenJackMessages();
    mainWindow.reset (createWindow());
    openAudioDevices();
    // The editor's footer says when no output device plays, and why, and opens the audio settings.
    ui::setAudioOutputQuery ({ [this] { return isOutputOpen(); },
                               [this] {
                                   if (mainWindow != nullptr)
                                       mainWindow->pluginHolder->showAudioSettingsDialog();
                               },
                               [this] { return outputOffReason(); },
                               [this] { return makeAudioSettings(); } });
   #if JUCE_STANDALONE_FILTER_WINDOW_USE_KIOSK_MODE
    juce::Desktop::getInstance().setKioskModeComponent (mainWindow.get(), false);
   #endif
    mainWindow->setVisible (true);
}

void StandaloneApp::shutdown()
{
    ui::setAudioOutputQuery ({});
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
        quitAgain.runAfter (100, [this] { systemRequestedQuit(); });
    }
    else
    {
        quit();
    }
}
} // namespace selvane::standalone
