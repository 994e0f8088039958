// The floor the standalone's idle editor is measured against (bench/editor-idle.sh): a plain JUCE
// window of the editor's size with an empty opaque component, and the standalone's own JACK device
// playing silence on the server named by JACK_DEFAULT_SERVER. No processor, no editor.
//   selvane_bare_window <width> <height>
// SIGTERM or SIGINT closes the device and quits.
#include "JackDevice.h"
#include "TerminationSignals.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
// Audio callback that ignores any input and writes zeros over every output channel each block, so
// the device runs and delivers silence; it has nothing to prepare when the device starts and
// nothing to release when it stops.
struct Silence final : juce::AudioIODeviceCallback
{
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int outputCount, int samples,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        // A channel pointer may be null, and is then skipped rather than cleared.
        for (int c = 0; c < outputCount; ++c)
            if (outputs[c] != nullptr)
                juce::FloatVectorOperations::clear (outputs[c], samples);
    }
    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}
};

// Being opaque tells JUCE that nothing behind it needs painting, so each repaint is one solid
// fill.
struct Ground final : juce::Component
{
    Ground() { setOpaque (true); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff202228)); }
};

class BareApp final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "SelvaneBare"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String& commandLine) override
    {
        // Tokens honour quotes. A missing argument falls back to the default size, and one that is
        // not a number gives 0 from getIntValue.
        const auto args = juce::StringArray::fromTokens (commandLine, true);
        const int width = args.size() > 0 ? args[0].getIntValue() : 1332;
        const int height = args.size() > 1 ? args[1].getIntValue() : 926;

        // The midi collector is handed to the device type, so it is declared before the device
        // manager and is destroyed after it.
        auto type = std::make_unique<selvane::standalone::JackDeviceType> ("SelvaneBare", midi);
        type->scanForDevices();
        // The names are read before the type is moved into the manager, after which the local
        // pointer is empty.
        const auto names = type->getDeviceNames (false);
        devices.addAudioDeviceType (std::move (type));
        if (names.isEmpty())
            std::cerr << "selvane_bare_window: no JACK server, the window runs without audio" << std::endl;
        else
        {
            // This asks for 0 inputs and 2 outputs on the first JACK device found. With the last
            // argument false, a failure leaves no device open instead of falling back to another
            // one.
            juce::XmlElement setup ("DEVICESETUP");
            setup.setAttribute ("deviceType", "JACK");
            setup.setAttribute ("audioOutputDeviceName", names[0]);
            if (const auto error = devices.initialise (0, 2, &setup, false); error.isNotEmpty())
                std::cerr << "selvane_bare_window: " << error << std::endl;
            // The callback is added even when initialise reported an error; it then has no device
            // to be called from.
            devices.addAudioCallback (&silence);
        }

        // As the standalone's window: JUCE's own title bar, the content at the editor's size.
        window = std::make_unique<juce::DocumentWindow> ("SelvaneBare", juce::Colours::black,
                                                         juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton);
        window->setUsingNativeTitleBar (false);
        auto ground = std::make_unique<Ground>();
        ground->setSize (width, height);
        // The window owns its content and resizes to fit, so it grows around the width and height
        // set above.
        window->setContentOwned (ground.release(), true);
        window->setVisible (true);
    }

    void shutdown() override
    {
        // The callback is removed before the device closes, and the window goes before the manager
        // and callback members are destroyed.
        devices.removeAudioCallback (&silence);
        devices.closeAudioDevice();
        window = nullptr;
    }

    // A quit request from the system ends the run at once.
    void systemRequestedQuit() override { quit(); }

private:
    juce::MidiMessageCollector midi;
    Silence silence;
    juce::AudioDeviceManager devices;
    std::unique_ptr<juce::DocumentWindow> window;
    // Declared last, so it is built after the device manager and torn down first. Its lambda calls
    // quit(), which leads JUCE to call shutdown().
    selvane::standalone::TerminationSignals signals { [] { juce::JUCEApplication::quit(); } };
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new BareApp(); }

int main (int argc, char* argv[])
{
    // The factory is set before JUCE's own main runs, because that main uses it to create the
    // application and then runs its loop.
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
