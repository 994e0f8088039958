// The VST3 bundle hosted through JUCE's own VST3 hosting.
#include "PluginUnderTest.h"
#include "RealtimeCheck.h"
#include "clap/HostWindow.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace juce
{
// The platform's single-step dispatcher: runs the message loop without modal loops.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace selvane::validation
{
namespace
{
// Only this many leading parameters the instance reports are exposed to the scenarios; any beyond
// them cannot be reached through parameterCount.
constexpr int productParameters = 361;

const juce::PluginDescription* vst3Description (std::string& error)
{
    // Scanned once per process and kept for every later load. A failed scan is not retried, and
    // each failing call sets error again.
    static const auto found = [] {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, SELVANE_VST3_PATH);
        // Anything other than exactly one type in the bundle counts as not found.
        return types.size() == 1 ? std::make_unique<juce::PluginDescription> (*types[0]) : nullptr;
    }();
    if (found == nullptr)
        error = std::string ("no single plug-in in ") + SELVANE_VST3_PATH;
    return found.get();
}

class Vst3Plugin final : public PluginUnderTest
{
public:
    explicit Vst3Plugin (std::unique_ptr<juce::AudioPluginInstance> instance) : plugin (std::move (instance))
    {
        // Room for the densest block the scenarios send, so adding events never allocates.
        midi.ensureSize (64 * 1024);
        const auto& all = plugin->getParameters();
        // Keeps pointers into the instance's own parameter list, valid while plugin lives; fewer
        // are kept if the instance reports fewer.
        for (int i = 0; i < productParameters && i < all.size(); ++i)
            parameters.push_back (all[i]);
        // Room for 4096 parameter events in one block before the vector must grow.
        pendingParameters.reserve (4096);
    }

    ~Vst3Plugin() override
    {
        // Closes the editor first, then deactivates; each step does nothing when it has already
        // been done.
        closeEditor();
        release();
    }

    bool prepare (double sampleRate, int maximumBlockSize) override
    {
        // Deactivates first, so calling prepare twice goes through releaseResources before the
        // second prepareToPlay.
        release();
        // No inputs and two outputs, the stereo layout that process renders into.
        plugin->setPlayConfigDetails (0, 2, sampleRate, maximumBlockSize);
        plugin->prepareToPlay (sampleRate, maximumBlockSize);
        // The buffer is sized only here, so process must not be given more frames than
        // maximumBlockSize.
        buffer.setSize (2, maximumBlockSize);
        prepared = true;
        return true;
    }

    void release() override
    {
        // The guard means repeated release calls, such as the first prepare on a fresh instance or
        // the destructor after a release, never reach releaseResources twice.
        if (prepared)
            plugin->releaseResources();
        prepared = false;
    }

    void reset() override { plugin->reset(); }

    int parameterCount() override { return static_cast<int> (parameters.size()); }
    std::string parameterName (int index) override
    {
        return parameters[static_cast<size_t> (index)]->getName (100).toStdString();
    }

    double parameterValue (int index) override { return parameters[static_cast<size_t> (index)]->getValue(); }
    void setParameter (int index, double normalised) override
    {
        // Narrowed to float, so parameterValue reads it back only to float precision.
        parameters[static_cast<size_t> (index)]->setValue (static_cast<float> (normalised));
    }

    void process (int frames, const std::vector<HostEvent>& events) override
    {
        // Both containers are emptied but keep the capacity reserved in the constructor.
        midi.clear();
        pendingParameters.clear();
        for (const auto& e : events)
        {
            switch (e.kind)
            {
                case HostEvent::Kind::noteOn:
                    // Every MIDI event goes to channel 1 at its sample offset; value is passed as
                    // the note-on velocity.
                    midi.addEvent (juce::MidiMessage::noteOn (1, e.number, static_cast<float> (e.value)), e.offset);
                    break;
                case HostEvent::Kind::noteOff:
                    midi.addEvent (juce::MidiMessage::noteOff (1, e.number), e.offset);
                    break;
                case HostEvent::Kind::controller:
                    midi.addEvent (juce::MidiMessage::controllerEvent (1, e.number, static_cast<int> (e.value)), e.offset);
                    break;
                // Parameter events are collected rather than put in the MIDI buffer, and their
                // offsets are not used.
                case HostEvent::Kind::parameter:
                    pendingParameters.push_back (&e);
                    break;
            }
        }
        // JUCE's VST3 hosting hands parameter changes to the plug-in at the start of the next
        // block; the host side of that (its edit-controller call) is the host's business and
        // stays outside the counted block.
        for (const auto* e : pendingParameters)
            setParameter (e->number, e->value);

        // Wraps buffer's channel memory for just frames samples, so the plug-in writes straight
        // into what output later returns, with no copy.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, frames);
        // Cleared because the layout has no inputs, and the memory would otherwise still hold the
        // last block's output.
        block.clear();
        // Only processBlock runs inside the counters; building the MIDI buffer and setting
        // parameters above are not counted.
        runAudioBlock (violations, [&] { plugin->processBlock (block, midi); });
        // Checks the first frames samples of both channels for non-finite values and adds this
        // block's events to the run's figures.
        countBlock (violations, buffer.getReadPointer (0), buffer.getReadPointer (1), frames, events);
    }

    const float* output (int channel) const override { return buffer.getReadPointer (channel); }

    std::vector<std::uint8_t> saveState() override
    {
        juce::MemoryBlock block;
        plugin->getStateInformation (block);
        const auto* bytes = static_cast<const std::uint8_t*> (block.getData());
        return { bytes, bytes + block.getSize() };
    }

    bool loadState (const std::vector<std::uint8_t>& state) override
    {
        // Always reported as loaded; the restore is counted whether or not the plug-in accepted
        // the state.
        plugin->setStateInformation (state.data(), static_cast<int> (state.size()));
        ++figures().stateRestores;
        return true;
    }

    int programCount() override { return plugin->getNumPrograms(); }
    void selectProgram (int index) override
    {
        plugin->setCurrentProgram (index);
        ++figures().programChanges;
    }

    bool openEditor() override
    {
        // Any editor already open is closed first, so a second call replaces it.
        closeEditor();
        // The host's own native window, as a host gives one to the plug-in's view.
        window = testing::HostWindow::open (2100, 1500);
        if (window == nullptr)
            return false;
        // When no editor is created, the window that did open stays until closeEditor or the
        // destructor.
        auto* created = plugin->createEditorIfNeeded();
        if (created == nullptr)
            return false;
        editor.reset (created);
        frame = std::make_unique<juce::Component> ("host frame");
        // At least 100 by 100 pixels, even if the editor reports a smaller or zero size.
        frame->setSize (juce::jmax (editor->getWidth(), 100), juce::jmax (editor->getHeight(), 100));
        frame->addAndMakeVisible (*editor);
        // Attaches the frame to the host window's native handle as a child, rather than giving it
        // a window of its own.
        frame->addToDesktop (0, reinterpret_cast<void*> (window->id()));
        frame->setVisible (true);
        ++figures().editorOpenings;
        return true;
    }

    void closeEditor() override
    {
        // Detaches the editor from the frame before either is destroyed, then destroys editor,
        // frame and native window in that order, each child before its parent.
        if (editor != nullptr && frame != nullptr)
            frame->removeChildComponent (editor.get());
        editor.reset();
        frame.reset();
        window.reset();
    }

    void pumpMainLoop (int milliseconds) override
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
        // Each pass drains every pending message and then sleeps 1 ms. The loop runs at least once
        // even for 0 ms, so whatever is queued is always dispatched.
        do
        {
            while (juce::dispatchNextMessageOnSystemQueue (true))
            {
            }
            juce::Thread::sleep (1);
        } while (juce::Time::getMillisecondCounterHiRes() < end);
    }

private:
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::vector<juce::AudioProcessorParameter*> parameters;
    std::vector<const HostEvent*> pendingParameters;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    std::unique_ptr<testing::HostWindow> window;
    std::unique_ptr<juce::Component> frame;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    bool prepared = false;
};
} // namespace

std::unique_ptr<PluginUnderTest> loadVst3Plugin (std::string& error)
{
    const auto* description = vst3Description (error);
    if (description == nullptr)
        return nullptr;
    juce::VST3PluginFormat format;
    juce::String reason;
    // Created at 48 kHz with 512 frames; prepare later sets the rate and block size that the
    // scenarios render with.
    auto instance = format.createInstanceFromDescription (*description, 48000.0, 512, reason);
    if (instance == nullptr)
    {
        error = reason.toStdString();
        return nullptr;
    }
    // Counted only once an instance exists.
    ++figures().instances;
    return std::make_unique<Vst3Plugin> (std::move (instance));
}
} // namespace selvane::validation
