/*
 * Presents a JUCE processor's parameters to a CLAP host. The constructor builds one Entry per
 * parameter, with a stable id, CLAP flags, a plain range and a default, plus a sorted id table for
 * lookups. Host values are plain numbers and JUCE's are normalised, so toPlain and toNormalised
 * translate between them. Host automation is applied through applyHostEvent, which marks itself so
 * the processor's listener callback does not echo the change back. The plug-in's own edits and
 * gestures are queued from any thread and written to the host's output events by
 * sendChangesToHost.
 */
#include "ParameterBridge.h"
#include "vimbrel/Utf8.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace selvane::clap
{
void copyText (const juce::String& text, char* destination, std::size_t capacity) noexcept
{
    // Copies at most capacity - 1 bytes and always terminates. With capacity 4, "abé" (61 62 C3
    // A9) is cut to length 3, but byte 3 is the continuation A9, so it is cut to 2 and "ab" is
    // copied.
    if (destination == nullptr || capacity == 0)
        return;
    const char* utf8 = text.toRawUTF8();
    std::size_t length = std::strlen (utf8);
    if (length >= capacity)
    {
        length = capacity - 1;
        // Never leave half a character behind.
        while (length > 0 && (static_cast<unsigned char> (utf8[length]) & 0xC0u) == 0x80u)
            --length;
    }
    std::memcpy (destination, utf8, length);
    destination[length] = '\0';
}

namespace
{
bool isWholeNumber (float v) noexcept { return std::floor (v) == v; }

// Whole-number ranges in steps of one (semitones, octaves, note numbers) are stepped for the host.
bool hasUnitSteps (const juce::NormalisableRange<float>& range) noexcept
{
    // A range from 0 to 24 with interval 1 and no skew is stepped. A range from 0.5 to 3, or any
    // skewed range, is not.
    return range.interval == 1.0f && range.skew == 1.0f && isWholeNumber (range.start) && isWholeNumber (range.end);
}
} // namespace

clap_id ParameterBridge::stableIdFor (const juce::String& parameterId) noexcept
{
    // Clearing the top bit keeps each id at or below 0x7fffffff, below CLAP_INVALID_ID.
    return static_cast<clap_id> (static_cast<juce::uint32> (parameterId.hashCode()) & 0x7fffffffu);
}

ParameterBridge::ParameterBridge (juce::AudioProcessor& p, HostContext& h) : processor (p), host (h)
{
    const auto& parameters = processor.getParameters();
    entries.reserve ((size_t) parameters.size());

    for (auto* parameter : parameters)
    {
        Entry e;
        e.parameter = parameter;
        e.ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        juce::String textId;
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            textId = withId->getParameterID();
        // A parameter without a text id takes its position as its id. A clash is moved on by one,
        // wrapping within 31 bits, until the id is unused.
        e.id = textId.isNotEmpty() ? stableIdFor (textId) : static_cast<clap_id> (entries.size());
        // Two text IDs hashing alike would make one parameter unreachable: move the later one on.
        while (std::any_of (entries.begin(), entries.end(), [&] (const Entry& other) { return other.id == e.id; })
               || e.id == CLAP_INVALID_ID)
            e.id = (e.id + 1) & 0x7fffffffu;

        if (parameter->isAutomatable())
            e.flags |= CLAP_PARAM_IS_AUTOMATABLE;
        // A choice parameter is both stepped and an enum. A boolean, a discrete parameter or a
        // unit-stepped range is only stepped.
        if (dynamic_cast<juce::AudioParameterChoice*> (parameter) != nullptr)
            e.flags |= CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_ENUM;
        else if (parameter->isBoolean() || parameter->isDiscrete()
                 || (e.ranged != nullptr && hasUnitSteps (e.ranged->getNormalisableRange())))
            e.flags |= CLAP_PARAM_IS_STEPPED;

        if (e.ranged != nullptr)
        {
            const auto& range = e.ranged->getNormalisableRange();
            e.minimum = range.start;
            e.maximum = range.end;
            // The default is clamped, then reported in plain units. A parameter without a range
            // reports its normalised default as it is.
            e.defaultValue = e.ranged->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->getDefaultValue()));
        }
        else
            e.defaultValue = parameter->getDefaultValue();

        entries.push_back (e);
    }

    byId.reserve (entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        byId.emplace_back (entries[i].id, static_cast<uint32_t> (i));
    // Sorted (id, index) pairs let indexOf use a binary search. The ids are unique, so each one
    // has one pair.
    std::sort (byId.begin(), byId.end());

    // One flag per entry, set by the gesture callbacks, which may run on any thread.
    gestureOpen = std::make_unique<std::atomic<bool>[]> (entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        gestureOpen[i].store (false);

    // The listener is added last, so no callback arrives before the tables exist.
    processor.addListener (this);
}

ParameterBridge::~ParameterBridge()
{
    processor.removeListener (this);
}

int ParameterBridge::indexOf (clap_id id) const noexcept
{
    // Searching with index 0 finds the first pair whose id is not smaller. Only an equal id
    // counts, and otherwise the result is -1.
    const auto it = std::lower_bound (byId.begin(), byId.end(), std::make_pair (id, uint32_t { 0 }));
    return (it != byId.end() && it->first == id) ? static_cast<int> (it->second) : -1;
}

const ParameterBridge::Entry* ParameterBridge::find (clap_id id) const noexcept
{
    const int index = indexOf (id);
    return index >= 0 ? &entries[(size_t) index] : nullptr;
}

double ParameterBridge::toPlain (const Entry& e, float normalised) const noexcept
{
    // The value is clamped to 0..1 first, so the host always gets a value inside the parameter's
    // range.
    const float n = juce::jlimit (0.0f, 1.0f, normalised);
    return e.ranged != nullptr ? static_cast<double> (e.ranged->convertFrom0to1 (n)) : static_cast<double> (n);
}

float ParameterBridge::toNormalised (const Entry& e, double plain) const noexcept
{
    double v = juce::jlimit (e.minimum, e.maximum, plain);
    // Stepped values are truncated toward zero after clamping: 2.7 becomes 2, and -2.7 becomes -2.
    if ((e.flags & CLAP_PARAM_IS_STEPPED) != 0)
        v = std::trunc (v);
    return e.ranged != nullptr ? e.ranged->convertTo0to1 (static_cast<float> (v))
                               : juce::jlimit (0.0f, 1.0f, static_cast<float> (v));
}

bool ParameterBridge::getInfo (uint32_t index, clap_param_info_t& info) const
{
    if (index >= entries.size())
        return false;
    const auto& e = entries[index];
    info = {};
    info.id = e.id;
    info.flags = e.flags;
    info.cookie = nullptr;
    // JUCE may shorten the name to CLAP_NAME_SIZE - 1 characters. copyText still cuts by bytes at
    // a character boundary.
    copyText (e.parameter->getName (CLAP_NAME_SIZE - 1), info.name, sizeof (info.name));
    info.module[0] = '\0';
    info.min_value = e.minimum;
    info.max_value = e.maximum;
    info.default_value = e.defaultValue;
    return true;
}

bool ParameterBridge::getValue (clap_id id, double& value) const noexcept
{
    const auto* e = find (id);
    if (e == nullptr)
        return false;
    // Read live from the parameter, so it reflects edits from any source.
    value = toPlain (*e, e->parameter->getValue());
    return true;
}

bool ParameterBridge::valueToText (clap_id id, double value, char* display, uint32_t size) const
{
    const auto* e = find (id);
    if (e == nullptr || display == nullptr || size == 0 || ! std::isfinite (value))
        return false;
    // The host's plain value is turned back into a normalised one for getText. A length of size -
    // 1 leaves room for the terminator.
    copyText (e->parameter->getText (toNormalised (*e, value), static_cast<int> (size - 1)), display, size);
    return true;
}

bool ParameterBridge::textToValue (clap_id id, const char* text, double& value) const
{
    const auto* e = find (id);
    // JUCE's strings walk past the end of bytes that are not UTF-8: such host text is refused.
    if (e == nullptr || text == nullptr || ! vimbrel::isWellFormedUtf8 (text, std::strlen (text)))
        return false;
    // getValueForText returns a normalised value, and a value that is not finite is refused.
    const float normalised = e->parameter->getValueForText (juce::String::fromUTF8 (text));
    if (! std::isfinite (normalised))
        return false;
    value = toPlain (*e, normalised);
    return true;
}

void ParameterBridge::applyHostEvent (const clap_event_header_t& header) noexcept
{
    if (header.space_id != CLAP_CORE_EVENT_SPACE_ID || header.type != CLAP_EVENT_PARAM_VALUE
        || header.size < sizeof (clap_event_param_value_t))
        return;

    const auto& event = reinterpret_cast<const clap_event_param_value_t&> (header);
    const auto* e = find (event.param_id);
    if (e == nullptr || ! std::isfinite (event.value))
        return;

    const float normalised = toNormalised (*e, event.value);
    // An unchanged value returns early, so listeners hear nothing and nothing is echoed.
    if (e->parameter->getValue() == normalised)
        return;

    // The thread is stored before the release store of the parameter, so a listener that sees the
    // parameter also sees the thread that wrote it.
    hostWritingThread.store (std::this_thread::get_id(), std::memory_order_relaxed);
    hostWriting.store (e->parameter, std::memory_order_release);
    e->parameter->setValue (normalised);
    // The editor, the parameter tree and the processor's listeners hear of the change as with
    // any host automation.
    e->parameter->sendValueChangedMessageToListeners (normalised);
    hostWriting.store (nullptr, std::memory_order_release);
}

void ParameterBridge::queue (OutgoingEvent event) noexcept
{
    // The host is asked to flush only when the event was queued.
    if (outgoing.push (event))
        host.requestFlush();
    else if (! valuesLost.exchange (true))
    {
        // Only the first loss while valuesLost is false calls onValuesLost. Later losses are
        // dropped without a call.
        if (onValuesLost)
            onValuesLost();
    }
}

void ParameterBridge::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue)
{
    if (index < 0 || (size_t) index >= entries.size())
        return;
    const auto self = std::this_thread::get_id();
    // Every change made on a thread marked silent is ignored.
    if (silentThread.load (std::memory_order_relaxed) == self)
        return;
    // Both the parameter and the thread must match, so another thread changing the same parameter
    // at the same moment is still queued.
    if (hostWriting.load (std::memory_order_acquire) == entries[(size_t) index].parameter
        && hostWritingThread.load (std::memory_order_relaxed) == self)
        return;

    OutgoingEvent event;
    event.kind = OutgoingEvent::Kind::value;
    event.index = static_cast<uint32_t> (index);
    event.normalised = newValue;
    // A change outside a gesture is the plug-in's own doing (a learned controller, a preset
    // step): the host may show it but should not record it over its own automation.
    event.dontRecord = ! gestureOpen[(size_t) index].load (std::memory_order_relaxed);
    queue (event);
}

void ParameterBridge::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    if (index < 0 || (size_t) index >= entries.size())
        return;
    // The flag is set before the begin is queued, so changes inside the gesture go out without
    // CLAP_EVENT_DONT_RECORD.
    gestureOpen[(size_t) index].store (true, std::memory_order_relaxed);
    queue ({ OutgoingEvent::Kind::gestureBegin, false, static_cast<uint32_t> (index), 0.0f });
}

void ParameterBridge::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    if (index < 0 || (size_t) index >= entries.size())
        return;
    // After the end, further changes to this parameter count as the plug-in's own again.
    gestureOpen[(size_t) index].store (false, std::memory_order_relaxed);
    queue ({ OutgoingEvent::Kind::gestureEnd, false, static_cast<uint32_t> (index), 0.0f });
}

void ParameterBridge::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    if (onProcessorChanged)
        onProcessorChanged (details);
}

void ParameterBridge::sendChangesToHost (const clap_output_events_t* out) noexcept
{
    if (out == nullptr || out->try_push == nullptr)
        return;

    OutgoingEvent event;
    // Drains every queued event. An event whose index no longer names an entry is skipped.
    while (outgoing.pop (event))
    {
        if (event.index >= entries.size())
            continue;
        const auto& e = entries[event.index];
        bool pushed;

        if (event.kind == OutgoingEvent::Kind::value)
        {
            clap_event_param_value_t v {};
            v.header.size = sizeof (v);
            // Time 0 places every outgoing event at the start of the block.
            v.header.time = 0;
            v.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
            v.header.type = CLAP_EVENT_PARAM_VALUE;
            v.header.flags = event.dontRecord ? CLAP_EVENT_DONT_RECORD : 0;
            v.param_id = e.id;
            v.note_id = -1;
            v.port_index = -1;
            v.channel = -1;
            v.key = -1;
            // The value as it is now, not as it was queued: an edit the host made in this block
            // after the change was queued is what plays, and the host must not be told otherwise.
            v.value = toPlain (e, e.parameter->getValue());
            pushed = out->try_push (out, &v.header);
        }
        else
        {
            clap_event_param_gesture_t g {};
            g.header.size = sizeof (g);
            g.header.time = 0;
            g.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
            g.header.type = event.kind == OutgoingEvent::Kind::gestureBegin ? CLAP_EVENT_PARAM_GESTURE_BEGIN
                                                                            : CLAP_EVENT_PARAM_GESTURE_END;
            g.param_id = e.id;
            pushed = out->try_push (out, &g.header);
        }

        // An event the host refuses is dropped, and the loss is reported once while valuesLost is
        // false.
        if (! pushed && ! valuesLost.exchange (true))
        {
            if (onValuesLost)
                onValuesLost();
        }
    }
}
} // namespace selvane::clap
