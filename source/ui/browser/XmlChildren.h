// Child elements by exact tag name. JUCE's own lookups compare names ignoring case through the C
// library's locale, which is slow over a preset's hundreds of PARAMs and reads differently per locale.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace selvane::ui
{
inline const juce::XmlElement* firstChildNamed (const juce::XmlElement& parent, const char* name)
{
    for (auto* child : parent.getChildIterator())
        if (child->getTagName() == name)
            return child;
    return nullptr;
}

template <typename Visit>
void forEachChildNamed (const juce::XmlElement& parent, const char* name, Visit&& visit)
{
    for (auto* child : parent.getChildIterator())
        if (child->getTagName() == name)
            visit (*child);
}
} // namespace selvane::ui
