#pragma once

#include <JuceHeader.h>

// Orders result rows for juce::ValueTree::sort: natural, case-insensitive comparison of one
// property's text (so "b2" comes before "B10"), or of the rows' types when no property is set.
class RowComparator
{
public:
    void setSortKey (const juce::String& newProperty, bool newForwards)
    {
        property = newProperty;
        forwards = newForwards;
    }

    int compareElements (const juce::ValueTree& a, const juce::ValueTree& b) const
    {
        if (! a.isValid() || ! b.isValid())
            return 0;

        int r = 0;
        if (property.isEmpty())
        {
            r = a.getType().toString().compareNatural (b.getType().toString(), false);
        }
        else
        {
            // A first row without any property compares equal to every row.
            if (a.getNumProperties() == 0)
                return 0;
            const juce::Identifier key (property);
            r = a.getProperty (key).toString().compareNatural (b.getProperty (key).toString(), false);
        }
        return forwards ? r : -r;
    }

    const juce::String& getProperty() const noexcept { return property; }
    bool isForwards() const noexcept { return forwards; }

private:
    juce::String property { "title" };
    bool forwards = true;
};
