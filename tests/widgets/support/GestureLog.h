// What a host sees of one parameter, in order: B when a change gesture begins, V(x) for each value
// (in the parameter's own units), E when the gesture ends.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <mutex>
#include <vector>

namespace vimbrel::test
{
class GestureLog : private juce::AudioProcessorParameter::Listener
{
public:
    struct Entry
    {
        char kind; // 'B', 'V' or 'E'
        float value;
    };

    explicit GestureLog (juce::RangedAudioParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureLog() override { parameter.removeListener (this); }

    // "B V V E"
    juce::String text() const
    {
        juce::StringArray parts;
        for (const auto& e : copy())
            parts.add (juce::String::charToString (e.kind));
        return parts.joinIntoString (" ");
    }

    // The same with every run of two or more values written "V…": "B V… E".
    juce::String shape() const
    {
        juce::StringArray parts;
        const auto all = copy();
        for (size_t i = 0; i < all.size(); ++i)
        {
            if (all[i].kind == 'V' && i + 1 < all.size() && all[i + 1].kind == 'V')
            {
                while (i + 1 < all.size() && all[i + 1].kind == 'V')
                    ++i;
                parts.add (juce::String (juce::CharPointer_UTF8 ("V\xe2\x80\xa6")));
            }
            else
                parts.add (juce::String::charToString (all[i].kind));
        }
        return parts.joinIntoString (" ");
    }

    // Every begin has its end, never nested.
    bool balanced() const
    {
        int open = 0;
        for (const auto& e : copy())
        {
            open += e.kind == 'B' ? 1 : (e.kind == 'E' ? -1 : 0);
            if (open < 0 || open > 1)
                return false;
        }
        return open == 0;
    }

    int count (char kind) const
    {
        int n = 0;
        for (const auto& e : copy())
            n += e.kind == kind ? 1 : 0;
        return n;
    }

    bool empty() const { return copy().empty(); }
    void clear()
    {
        const std::scoped_lock lock (mutex);
        entries.clear();
    }

    std::vector<Entry> copy() const
    {
        const std::scoped_lock lock (mutex);
        return entries;
    }

private:
    void parameterValueChanged (int, float newValue) override { add ('V', parameter.convertFrom0to1 (newValue)); }
    void parameterGestureChanged (int, bool starting) override { add (starting ? 'B' : 'E', 0.0f); }
    void add (char kind, float value)
    {
        const std::scoped_lock lock (mutex);
        entries.push_back ({ kind, value });
    }

    juce::RangedAudioParameter& parameter;
    mutable std::mutex mutex;
    std::vector<Entry> entries;
};
} // namespace vimbrel::test
