#include "vimbrel/widgets/AsyncListeners.h"

namespace vimbrel::widgets
{
AsyncParamListener::AsyncParamListener (juce::AudioProcessorValueTreeState& stateToFollow, juce::StringArray ids,
                                        std::function<void (const juce::String&)> callback)
    : state (stateToFollow),
      parameterIds (std::move (ids)),
      onChange (std::move (callback)),
      changed (new std::atomic<bool>[static_cast<size_t> (parameterIds.size())])
{
    for (int i = 0; i < parameterIds.size(); ++i)
        changed[static_cast<size_t> (i)].store (false, std::memory_order_relaxed);
    // Every lookup is in place before the first registration: a parameter may call back on the
    // audio thread at once, and reads the list then.
    for (const auto& id : parameterIds)
        followed.add (state.getParameter (id));
    MessageThreadDelivery::add (*this);
    for (int i = 0; i < parameterIds.size(); ++i)
    {
        state.addParameterListener (parameterIds[i], this);
        if (auto* parameter = followed.getUnchecked (i))
            parameter->addListener (this);
    }
}

AsyncParamListener::AsyncParamListener (juce::AudioProcessorValueTreeState& stateToFollow, juce::StringArray ids,
                                        std::function<void()> callback)
    : AsyncParamListener (stateToFollow, std::move (ids),
                          callback ? std::function<void (const juce::String&)> ([callback] (const juce::String&) { callback(); })
                                   : std::function<void (const juce::String&)>())
{
}

AsyncParamListener::~AsyncParamListener()
{
    // The tree calls listeners under its own lock: once removed, no call is in flight, and leaving
    // the delivery list drops any raised flag.
    for (const auto& id : parameterIds)
        state.removeParameterListener (id, this);
    for (auto* parameter : followed)
        if (parameter != nullptr)
            parameter->removeListener (this);
    MessageThreadDelivery::remove (*this);
    alive->store (false);
    onChange = nullptr;
}

void AsyncParamListener::parameterChanged (const juce::String& parameterId, float)
{
    // Compares without allocating; the ID list is fixed after construction.
    for (int i = 0; i < parameterIds.size(); ++i)
    {
        if (parameterIds.getReference (i) == parameterId)
        {
            changed[static_cast<size_t> (i)].store (true, std::memory_order_release);
            raise();
            return;
        }
    }
}

void AsyncParamListener::parameterValueChanged (int parameterIndex, float)
{
    // Called under the parameter's listener lock, on whatever thread changed it.
    for (int i = 0; i < followed.size(); ++i)
    {
        if (followed.getUnchecked (i) != nullptr && followed.getUnchecked (i)->getParameterIndex() == parameterIndex)
        {
            changed[static_cast<size_t> (i)].store (true, std::memory_order_release);
            raise();
            return;
        }
    }
}

void AsyncParamListener::deliver()
{
    // Work on copies: a callback may destroy this listener, and then the rest are skipped.
    const auto stillAlive = alive;
    auto callback = onChange;
    const bool once = oncePerDelivery;
    const auto ids = parameterIds;
    const auto count = static_cast<size_t> (ids.size());
    std::vector<bool> due (count);
    for (size_t i = 0; i < count; ++i)
        due[i] = changed[i].exchange (false, std::memory_order_acq_rel);

    if (! callback)
        return;
    for (size_t i = 0; i < count && stillAlive->load(); ++i)
    {
        if (! due[i])
            continue;
        callback (ids[static_cast<int> (i)]);
        if (once)
            return;
    }
}

AsyncChangeListener::AsyncChangeListener (juce::ChangeBroadcaster& source, std::function<void()> callback)
    : broadcaster (source), onChange (std::move (callback))
{
    broadcaster.addChangeListener (this);
}

AsyncChangeListener::~AsyncChangeListener()
{
    broadcaster.removeChangeListener (this);
    onChange = nullptr;
}

void AsyncChangeListener::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (onChange)
        onChange();
}
} // namespace vimbrel::widgets
