// Records what a parameter tells its listeners, in order: "B" gesture begin, "V" a value, "E"
// gesture end. Widget tests compare the record with what one user edit must send the host.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <mutex>

namespace vimbrel::test
{
class GestureRecorder : private juce::AudioProcessorParameter::Listener
{
public:
    explicit GestureRecorder (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureRecorder() override { parameter.removeListener (this); }

    // "B V E" for one gesture with one value; runs of values collapse to "V..." when asked.
    juce::String text (bool collapseValues = false) const
    {
        std::scoped_lock lock (mutex);
        juce::StringArray out;
        for (const auto& e : events)
        {
            if (collapseValues && e == "V" && out.size() > 0 && (out[out.size() - 1] == "V" || out[out.size() - 1] == "V..."))
                out.set (out.size() - 1, "V...");
            else
                out.add (e);
        }
        return out.joinIntoString (" ");
    }
    void clear()
    {
        std::scoped_lock lock (mutex);
        events.clear();
    }

private:
    void parameterValueChanged (int, float) override { add ("V"); }
    void parameterGestureChanged (int, bool starting) override { add (starting ? "B" : "E"); }
    void add (const char* e)
    {
        std::scoped_lock lock (mutex);
        events.add (e);
    }

    juce::AudioProcessorParameter& parameter;
    mutable std::mutex mutex;
    juce::StringArray events;
};
} // namespace vimbrel::test
