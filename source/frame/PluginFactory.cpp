/*
 * Gives the host a new PlaceholderProcessor per call, which it owns.
 */
#include "frame/PlaceholderProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PlaceholderProcessor();
}
