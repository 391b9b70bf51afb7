/*
 * Builds the popup from which a control is linked to a parameter, in one pass over the array. Each
 * index gives one row, and the row's id carries that index back with the choice.
 */
#include "ui_kit/ParameterMenu.h"

#include "parameters/MidiParam.h"
#include "parameters/ObjectWithParamArray.h"
#include "ui_kit/StyleSheet.h"

juce::PopupMenu fillParameterMenu (ObjectWithParamArray& array, MidiParam* current)
{
    juce::PopupMenu menu;
    auto* processor = dynamic_cast<juce::AudioProcessor*> (&array);
    juce::String lastHeading;
    int counter = 0;

    for (int i = 0; i < array.getNumParams(); ++i)
    {
        auto* param = array.getOrCreateParam (i);
        const bool ticked = current != nullptr && param->getValueObject() == current->getValueObject();
        const auto id = 30000 + i;
        juce::String text = param->getName (100);

        // The host-facing name replaces the parameter's own where the processor has a parameter at
        // this index; past the end of its list the lookup gives null and the own name stays.
        if (processor != nullptr)
            if (auto* hosted = processor->getParameters()[i])
                text = hosted->getName (100);

        const auto heading = array.getGroupName (i);

        if (processor != nullptr && heading.isNotEmpty())
        {
            // Only a change from the last heading opens a section, so the parameters of a group
            // must be neighbours to share one. The first group turns the hue by 0.1, the second by
            // 0.2, and the eleventh looks like the first again.
            if (heading != lastHeading)
            {
                menu.addSectionHeader (heading);
                lastHeading = heading;
                ++counter;
            }

            const auto colour = juce::LookAndFeel::getDefaultLookAndFeel().findColour (foregroundColourId)
                                    .withSaturation (0.5f)
                                    .withRotatedHue ((float) counter / 10.0f);
            menu.addColouredItem (id, text, colour, true, ticked);
        }
        else
        {
            menu.addItem (id, text, true, ticked);
        }
    }

    return menu;
}
