#include "vimbrel/widgets/ParameterBinding.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>
#include "vimbrel/widgets/SharedTimer.h"

namespace vimbrel::widgets
{
namespace
{
// The shared timer and its clients; exists while at least one client is registered.
class DeliveryHub : private SharedTimer
{
public:
    DeliveryHub() { startTimerHz (MessageThreadDelivery::timerHz); }
    ~DeliveryHub() override { stopTimer(); }

    void add (MessageThreadDelivery::Client& c) { clients.push_back (&c); }

    void remove (MessageThreadDelivery::Client& c)
    {
        auto it = std::find (clients.begin(), clients.end(), &c);
        if (it == clients.end())
            return;
        if (delivering)
        {
            *it = nullptr; // compacted when the walk ends
            needsCompacting = true;
        }
        else
            clients.erase (it);
    }

    bool isWalking() const noexcept { return delivering; }
    bool empty() const noexcept { return std::none_of (clients.begin(), clients.end(), [] (auto* c) { return c != nullptr; }); }
    int size() const noexcept { return (int) std::count_if (clients.begin(), clients.end(), [] (auto* c) { return c != nullptr; }); }

    template <typename Deliver>
    void walk (Deliver&& deliver)
    {
        const bool outermost = ! delivering;
        delivering = true;
        // Clients added while walking are delivered next time; removed ones are skipped.
        for (size_t i = 0, n = clients.size(); i < n; ++i)
            if (auto* c = clients[i])
                deliver (*c);
        if (outermost)
        {
            delivering = false;
            if (needsCompacting)
            {
                clients.erase (std::remove (clients.begin(), clients.end(), nullptr), clients.end());
                needsCompacting = false;
            }
        }
    }

private:
    void timerCallback() override { MessageThreadDelivery::deliverPending(); }

    std::vector<MessageThreadDelivery::Client*> clients;
    bool delivering = false;
    bool needsCompacting = false;
};

std::unique_ptr<DeliveryHub>& hub()
{
    static std::unique_ptr<DeliveryHub> instance;
    return instance;
}
} // namespace

void MessageThreadDelivery::add (Client& client)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (hub() == nullptr)
        hub() = std::make_unique<DeliveryHub>();
    hub()->add (client);
}

void MessageThreadDelivery::remove (Client& client)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (auto& h = hub())
    {
        h->remove (client);
        if (h->empty() && ! h->isWalking())
            h.reset(); // no timer runs while nothing is bound
    }
}

void MessageThreadDelivery::deliverPending()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Cleared before the walk: a client raised during it is delivered now or on the next tick.
    if (! anyRaised.exchange (false, std::memory_order_acq_rel))
        return;
    if (auto& h = hub())
        h->walk ([] (Client& c) {
            if (c.pending.load (std::memory_order_acquire) && c.pending.exchange (false, std::memory_order_acq_rel))
                c.deliver();
        });
    if (auto& h = hub(); h != nullptr && h->empty() && ! h->isWalking())
        h.reset();
}

int MessageThreadDelivery::numClients() { return hub() != nullptr ? hub()->size() : 0; }

//==============================================================================
ParameterBinding::ParameterBinding (juce::RangedAudioParameter& p, std::function<void (float)> callback)
    : parameter (p), onParameterChanged (std::move (callback))
{
    lastValue.store (parameter.getValue(), std::memory_order_relaxed);
    MessageThreadDelivery::add (*this);
    parameter.addListener (this);
}

ParameterBinding::~ParameterBinding()
{
    // JUCE adds, removes and calls a parameter's listeners under the parameter's own lock: once
    // removed, no call is running here and none will come.
    parameter.removeListener (this);
    MessageThreadDelivery::remove (*this);
}

void ParameterBinding::sendInitialUpdate() { parameterValueChanged (parameter.getParameterIndex(), parameter.getValue()); }

void ParameterBinding::beginGesture() { gesture.begin (parameter); }

void ParameterBinding::setValueAsPartOfGesture (float plainValue)
{
    if (gesture.isOutrun())
        return;
    const auto normalised = parameter.convertTo0to1 (plainValue);
    if (parameter.getValue() != normalised)
        parameter.setValueNotifyingHost (normalised);
}

void ParameterBinding::endGesture() { gesture.end(); }

void ParameterBinding::setValueAsCompleteGesture (float plainValue)
{
    const auto normalised = parameter.convertTo0to1 (plainValue);
    if (parameter.getValue() == normalised)
        return;
    // A gesture of its own, apart from a drag's that may be open here: it must not end that one.
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalised);
    parameter.endChangeGesture();
}

void ParameterBinding::parameterValueChanged (int, float newValue)
{
    lastValue.store (newValue, std::memory_order_relaxed);
    if (juce::Thread::getCurrentThreadId() == messageThread)
        deliver();
    else
        raise(); // stores a flag: no lock, no allocation, no message
}

void ParameterBinding::deliver()
{
    if (! onParameterChanged)
        return;
    // A host may automate anything, NaN included: a control shows the default rather than a
    // value it cannot draw (a slider given NaN keeps re-sending it and never settles).
    const float normalised = lastValue.load (std::memory_order_relaxed);
    float plain = parameter.convertFrom0to1 (std::isfinite (normalised) ? normalised : parameter.getDefaultValue());
    if (! std::isfinite (plain))
        plain = parameter.convertFrom0to1 (parameter.getDefaultValue());
    onParameterChanged (plain);
}

//==============================================================================
SliderBinding::SliderBinding (juce::RangedAudioParameter& param, juce::Slider& s)
    : slider (s), binding (param, [this] (float f) { setSliderValue (f); })
{
    slider.valueFromTextFunction = [&param] (const juce::String& text) { return (double) param.convertFrom0to1 (param.getValueForText (text)); };
    slider.textFromValueFunction = [&param] (double value) { return param.getText (param.convertTo0to1 ((float) value), 0); };
    slider.setDoubleClickReturnValue (true, param.convertFrom0to1 (param.getDefaultValue()));

    auto range = param.getNormalisableRange();
    auto from0To1 = [range] (double start, double end, double normalised) mutable {
        range.start = (float) start;
        range.end = (float) end;
        return (double) range.convertFrom0to1 ((float) normalised);
    };
    auto to0To1 = [range] (double start, double end, double mapped) mutable {
        range.start = (float) start;
        range.end = (float) end;
        return (double) range.convertTo0to1 ((float) mapped);
    };
    auto snap = [range] (double start, double end, double mapped) mutable {
        range.start = (float) start;
        range.end = (float) end;
        return (double) range.snapToLegalValue ((float) mapped);
    };
    juce::NormalisableRange<double> sliderRange { (double) range.start, (double) range.end, std::move (from0To1), std::move (to0To1), std::move (snap) };
    sliderRange.interval = range.interval;
    sliderRange.skew = range.skew;
    sliderRange.symmetricSkew = range.symmetricSkew;
    slider.setNormalisableRange (sliderRange);

    binding.sendInitialUpdate();
    slider.valueChanged();
    slider.addListener (this);
}

SliderBinding::~SliderBinding()
{
    slider.removeListener (this);
    endOpenGesture();
}

juce::String SliderBinding::getParameterId() const
{
    if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (&binding.getParameter()))
        return withId->getParameterID();
    return {};
}

void SliderBinding::endOpenGesture()
{
    if (gestureOpen)
    {
        gestureOpen = false;
        binding.endGesture();
    }
}

void SliderBinding::setSliderValue (float value)
{
    const juce::ScopedValueSetter<bool> svs (ignoreCallbacks, true);
    slider.setValue (value, juce::sendNotificationSync);
}

void SliderBinding::sliderValueChanged (juce::Slider*)
{
    if (ignoreCallbacks)
        return;
    // A drag outrun by a host's replacement goes on under the pointer; the slider keeps showing
    // the value the host chose.
    if (gestureOpen && binding.isGestureOutrun())
        binding.sendInitialUpdate();
    else
        binding.setValueAsPartOfGesture ((float) slider.getValue());
}

void SliderBinding::sliderDragStarted (juce::Slider*)
{
    endOpenGesture(); // never two begins without an end
    gestureOpen = true;
    binding.beginGesture();
}

void SliderBinding::sliderDragEnded (juce::Slider*) { endOpenGesture(); }
} // namespace vimbrel::widgets
