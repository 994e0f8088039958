// Parameter and change listeners that run their callback on the message thread, and skip it
// when the component they serve is gone.
#pragma once

#include "vimbrel/widgets/ParameterBinding.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>

namespace vimbrel::widgets
{
// Follows parameters that may change on any thread (the audio thread under automation).
//
// The tree calls `parameterChanged` on the changing thread, where this only marks the parameter
// and raises a flag: it never posts, locks, allocates or waits there. The shared delivery timer
// on the message thread (MessageThreadDelivery) runs the callbacks; changes that arrive before it
// runs coalesce: one callback per changed parameter, which reads the parameter's latest value
// itself. Pending callbacks die with the listener.
class AsyncParamListener : public juce::AudioProcessorValueTreeState::Listener,
                           private juce::AudioProcessorParameter::Listener,
                           private MessageThreadDelivery::Client
{
public:
    AsyncParamListener (juce::AudioProcessorValueTreeState& state, juce::StringArray parameterIds,
                        std::function<void (const juce::String& parameterId)> onChange);
    AsyncParamListener (juce::AudioProcessorValueTreeState& state, juce::StringArray parameterIds, std::function<void()> onChange);
    ~AsyncParamListener() override;

    void parameterChanged (const juce::String& parameterId, float newValue) override;

    // A listener whose callback receives the component, and does nothing once it is deleted.
    template <typename ComponentType, typename Fn>
    static std::unique_ptr<AsyncParamListener> forComponent (juce::AudioProcessorValueTreeState& state, juce::StringArray parameterIds,
                                                             ComponentType& component, Fn fn)
    {
        return forComponentWithParameterId (state, std::move (parameterIds), component,
                                            [fn = std::move (fn)] (ComponentType& c, const juce::String&) mutable { fn (c); });
    }

    // A listener whose callback runs once for each delivery in which any of the parameters
    // changed (a view that refreshes whole, however many of its parameters moved).
    template <typename ComponentType, typename Fn>
    static std::unique_ptr<AsyncParamListener> forComponentOnce (juce::AudioProcessorValueTreeState& state, juce::StringArray parameterIds,
                                                                 ComponentType& component, Fn fn)
    {
        auto listener = forComponent (state, std::move (parameterIds), component, std::move (fn));
        listener->oncePerDelivery = true;
        return listener;
    }

    // The same, with the ID of the parameter that changed.
    template <typename ComponentType, typename Fn>
    static std::unique_ptr<AsyncParamListener> forComponentWithParameterId (juce::AudioProcessorValueTreeState& state,
                                                                            juce::StringArray parameterIds, ComponentType& component, Fn fn)
    {
        juce::Component::SafePointer<juce::Component> weak (&component);
        return std::make_unique<AsyncParamListener> (state, std::move (parameterIds),
                                                     [weak, fn = std::move (fn)] (const juce::String& id) mutable {
                                                         if (auto* alive = dynamic_cast<ComponentType*> (weak.getComponent()))
                                                             fn (*alive, id);
                                                     });
    }

private:
    void deliver() override;
    // The parameters themselves are followed too: a value put in place without the tree's
    // adapter seeing a change (a host's program change, told to everyone later) reaches
    // listeners only there.
    void parameterValueChanged (int parameterIndex, float) override;
    void parameterGestureChanged (int, bool) override {}

    juce::AudioProcessorValueTreeState& state;
    juce::StringArray parameterIds;
    juce::Array<juce::AudioProcessorParameter*> followed; // same order as parameterIds, null when absent
    std::function<void (const juce::String&)> onChange;
    std::unique_ptr<std::atomic<bool>[]> changed; // one flag per ID, set on any thread
    bool oncePerDelivery = false;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AsyncParamListener)
};

// Follows a change broadcaster (which already delivers on the message thread).
class AsyncChangeListener : public juce::ChangeListener
{
public:
    AsyncChangeListener (juce::ChangeBroadcaster& broadcaster, std::function<void()> onChange);
    ~AsyncChangeListener() override;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    template <typename ComponentType, typename Fn>
    static std::unique_ptr<AsyncChangeListener> forComponent (juce::ChangeBroadcaster& broadcaster, ComponentType& component, Fn fn)
    {
        juce::Component::SafePointer<juce::Component> weak (&component);
        return std::make_unique<AsyncChangeListener> (broadcaster, [weak, fn = std::move (fn)]() mutable {
            if (auto* alive = dynamic_cast<ComponentType*> (weak.getComponent()))
                fn (*alive);
        });
    }

private:
    juce::ChangeBroadcaster& broadcaster;
    std::function<void()> onChange;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AsyncChangeListener)
};
} // namespace vimbrel::widgets
