#include "parameters/ObjectWithParamArray.h"

#include "parameters/MidiParam.h"

ObjectWithParamArray::~ObjectWithParamArray()
{
    for (int i = params.size(); --i >= 0;)
        params.remove (i, true);
}

int ObjectWithParamArray::getNumParams() const { return params.size(); }

MidiParam* ObjectWithParamArray::getParam (int index) const
{
    return juce::isPositiveAndBelow (index, params.size()) ? params.getUnchecked (index) : nullptr;
}

juce::String ObjectWithParamArray::getArrayName() const { return "gah"; }

ParameterValueObject* ObjectWithParamArray::getValueObject (int index) const
{
    auto* p = getParam (index);
    return p != nullptr ? p->getValueObject() : nullptr;
}

MidiParam* ObjectWithParamArray::getOrCreateParam (int index)
{
    if (index < 0)
        return nullptr;

    while (index >= params.size())
        params.add (new MidiParam ("Parameter" + juce::String (params.size()), juce::NormalisableRange<float> (0.0f, 1.0f)));

    return params.getUnchecked (index);
}

juce::String ObjectWithParamArray::getGroupName (int index) const
{
    juce::String heading;

    for (const auto& g : groups)
        if (g.first <= index && index <= g.last)
            heading = g.heading;

    return heading;
}

MidiParam* ObjectWithParamArray::addParam (MidiParam* param)
{
    return params.add (param);
}

void ObjectWithParamArray::releaseParams()
{
    params.clear (false);
}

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

        if (processor != nullptr)
            if (auto* hosted = processor->getParameters()[i])
                text = hosted->getName (100);

        const auto heading = array.getGroupName (i);

        if (processor != nullptr && heading.isNotEmpty())
        {
            if (heading != lastHeading)
            {
                menu.addSectionHeader (heading);
                lastHeading = heading;
                ++counter;
            }

            const auto colour = juce::LookAndFeel::getDefaultLookAndFeel().findColour (10006)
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
