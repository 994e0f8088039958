// Ends drag gestures that a host's replacement of the parameters outran (see HeldGesture.h).
#include "vimbrel/widgets/HeldGesture.h"

#include <algorithm>
#include <map>

namespace vimbrel::widgets
{
namespace
{
struct Ledger
{
    // Who watches a parameter's replacements, and how each owner reads its count.
    std::map<const juce::AudioProcessorParameter*, const void*> ownerOf;
    std::map<const void*, std::function<juce::uint32()>> countOf;
    std::vector<HeldGesture*> open;
};

Ledger& ledger()
{
    static Ledger instance;
    return instance;
}

juce::uint32 countFor (const void* owner)
{
    const auto& counts = ledger().countOf;
    const auto found = counts.find (owner);
    return found != counts.end() && found->second ? found->second() : 0;
}
} // namespace

void HeldGesture::begin (juce::AudioProcessorParameter& p)
{
    if (isOpen())
        return;
    auto& l = ledger();
    const auto found = l.ownerOf.find (&p);
    owner = found != l.ownerOf.end() ? found->second : nullptr;
    countAtBegin = countFor (owner);
    parameter = &p;
    state = State::open;
    if (std::find (l.open.begin(), l.open.end(), this) == l.open.end())
        l.open.push_back (this);
    p.beginChangeGesture();
}

void HeldGesture::end()
{
    const auto was = std::exchange (state, State::idle);
    auto& open = ledger().open;
    open.erase (std::remove (open.begin(), open.end(), this), open.end());
    if (was == State::open && parameter != nullptr)
        parameter->endChangeGesture();
}

bool HeldGesture::replacedSinceBegin() const
{
    return owner != nullptr && ledger().countOf.count (owner) != 0 && countFor (owner) != countAtBegin;
}

bool HeldGesture::isOpen()
{
    if (state == State::open && replacedSinceBegin())
    {
        state = State::outrun;
        auto& open = ledger().open;
        open.erase (std::remove (open.begin(), open.end(), this), open.end());
        if (parameter != nullptr)
            parameter->endChangeGesture();
    }
    return state == State::open;
}

bool HeldGesture::isOutrun()
{
    isOpen();
    return state == State::outrun;
}

void HeldGesture::watchReplacements (const void* owner, const std::vector<juce::RangedAudioParameter*>& parameters,
                                     std::function<juce::uint32()> replacementCount)
{
    auto& l = ledger();
    for (auto* p : parameters)
        if (p != nullptr)
            l.ownerOf[p] = owner;
    l.countOf[owner] = std::move (replacementCount);
}

void HeldGesture::stopWatching (const void* owner)
{
    // Gestures still open on these parameters are ended by their drags as usual; they can no
    // longer be outrun.
    auto& l = ledger();
    for (auto it = l.ownerOf.begin(); it != l.ownerOf.end();)
        it = it->second == owner ? l.ownerOf.erase (it) : std::next (it);
    l.countOf.erase (owner);
}

void HeldGesture::endOutrun()
{
    // Each check may take its gesture off the list, so the walk goes over a copy.
    const auto open = ledger().open;
    for (auto* gesture : open)
        gesture->isOpen();
}
} // namespace vimbrel::widgets
