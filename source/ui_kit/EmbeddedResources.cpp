/*
 * Looks a file up by a linear, case-sensitive scan of the resource list; an unknown name gives a
 * resource whose exists() is false.
 */
#include "ui_kit/EmbeddedResources.h"

#include "BinaryData.h"

EmbeddedResource getEmbeddedResource (const juce::String& originalFileName)
{
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const auto* name = BinaryData::namedResourceList[i];
        if (originalFileName == BinaryData::getNamedResourceOriginalFilename (name))
        {
            EmbeddedResource resource;
            resource.data = BinaryData::getNamedResource (name, resource.size);
            return resource;
        }
    }
    return {};
}
