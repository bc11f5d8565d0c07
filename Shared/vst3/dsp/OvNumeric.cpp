/*
 * Copies floats into a juce array var; a null pointer gives an empty array whatever the count.
 */
#include "OvNumeric.h"

namespace ov
{

juce::var toVarArray (const float* values, int count)
{
    juce::Array<juce::var> items;
    if (values != nullptr && count > 0)
    {
        items.ensureStorageAllocated (count);
        for (int k = 0; k < count; ++k)
            items.add ((double) values[k]);
    }
    return juce::var (items);
}

} // namespace ov
