// Binds a control to a parameter without the audio thread ever posting a message: a change made
// on another thread only stores the value and raises a flag, and one shared timer on the message
// thread delivers it. A change made on the message thread is delivered at once.
#pragma once

#include "vimbrel/widgets/HeldGesture.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

namespace vimbrel::widgets
{
// Work raised from any thread and done on the message thread by one shared timer. Register and
// unregister on the message thread; `raise` is safe on any thread and never waits or allocates.
class MessageThreadDelivery
{
public:
    class Client
    {
    public:
        virtual ~Client() = default;
        void raise() noexcept
        {
            pending.store (true, std::memory_order_release);
            anyRaised.store (true, std::memory_order_release);
        }

    private:
        friend class MessageThreadDelivery;
        virtual void deliver() = 0;
        std::atomic<bool> pending { false };
    };

    static void add (Client&);
    static void remove (Client&);
    // Delivers every raised client now (the timer does this 30 times a second).
    static void deliverPending();
    static int numClients();
    static constexpr int timerHz = 30;

private:
    // Raised with any client: a tick with nothing raised skips the walk over every bound control.
    static inline std::atomic<bool> anyRaised { false };
};

// The parameter side of a binding, with the interface of JUCE's ParameterAttachment: values in
// the parameter's own range, gestures, and the callback that follows the parameter.
class ParameterBinding : private juce::AudioProcessorParameter::Listener,
                         private MessageThreadDelivery::Client
{
public:
    ParameterBinding (juce::RangedAudioParameter&, std::function<void (float plainValue)> onParameterChanged);
    ~ParameterBinding() override;

    // Calls the callback with the parameter's current value.
    void sendInitialUpdate();

    // A gesture that a host's replacement of the parameters outran is ended then (HeldGesture),
    // and the values its drag would still write are dropped.
    void beginGesture();
    void setValueAsPartOfGesture (float plainValue); // only when the value differs
    void endGesture();
    bool isGestureOutrun() { return gesture.isOutrun(); }
    void setValueAsCompleteGesture (float plainValue); // nothing when the value would not change

    juce::RangedAudioParameter& getParameter() const noexcept { return parameter; }

private:
    // Called by JUCE under the parameter's own listener lock, on whatever thread changed it.
    void parameterValueChanged (int, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void deliver() override;

    juce::RangedAudioParameter& parameter;
    std::function<void (float)> onParameterChanged;
    std::atomic<float> lastValue { 0.0f };
    HeldGesture gesture;
    // Bindings are made on the message thread; comparing against its id needs no lock, where
    // JUCE's own message-thread check takes a mutex (not allowed on the audio thread).
    const juce::Thread::ThreadID messageThread = juce::Thread::getCurrentThreadId();

    JUCE_DECLARE_NON_COPYABLE (ParameterBinding)
};

// A slider bound to a parameter the way JUCE's SliderParameterAttachment binds it (range, value,
// text conversion, double-click default, a gesture per drag), through a ParameterBinding. A
// gesture still open when the binding goes (the control deleted mid-drag) is ended then.
class SliderBinding : private juce::Slider::Listener
{
public:
    SliderBinding (juce::RangedAudioParameter&, juce::Slider&);
    ~SliderBinding() override;

    juce::RangedAudioParameter& getParameter() const noexcept { return binding.getParameter(); }
    juce::String getParameterId() const;
    bool isGestureOpen() const noexcept { return gestureOpen; }
    // Ends an open gesture now (the control is about to be destroyed).
    void endOpenGesture();

private:
    void setSliderValue (float);
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    juce::Slider& slider;
    ParameterBinding binding;
    bool ignoreCallbacks = false;
    bool gestureOpen = false;

    JUCE_DECLARE_NON_COPYABLE (SliderBinding)
};
} // namespace vimbrel::widgets
