#include "presets/ResourceIndex.h"

#include <SelvaneFactoryData.h>
#include <cstring>

namespace BinaryData
{
const char* getNamedResource (const char* resourceNameUTF8, int& dataSizeInBytes)
{
    dataSizeInBytes = 0;
    if (resourceNameUTF8 == nullptr || *resourceNameUTF8 == 0)
        return nullptr;

    // The generated lookup switches on a hash of the name alone, so a name that merely shares
    // a resource's hash would get that resource: only names of the set are handed to it.
    for (int i = 0; i < SelvaneFactoryData::namedResourceListSize; ++i)
    {
        if (std::strcmp (SelvaneFactoryData::namedResourceList[i], resourceNameUTF8) == 0)
        {
            int size = 0;
            const char* data = SelvaneFactoryData::getNamedResource (resourceNameUTF8, size);
            if (data != nullptr && size > 0)
                dataSizeInBytes = size;
            return data;
        }
    }
    return nullptr;
}
} // namespace BinaryData

namespace selvane::presets
{
juce::String resourceNameFor (const juce::String& fileName)
{
    juce::String name;
    for (auto c : fileName)
    {
        if (c == ' ' || c == '.')
            name << '_';
        else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')
            name << juce::String::charToString (c);
    }
    return name;
}
} // namespace selvane::presets
