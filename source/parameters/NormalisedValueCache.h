#pragma once

#include "parameters/MidiParam.h"

#include <cstdint>

// A parameter's normalised value (0 ... 1 of its full range) for a reader that asks every block,
// converted again only when the stored value or the store's ranges have changed since it last
// asked. The conversion is the range's own into 0 ... 1, which the sound is built on: on the mel
// range it is not quite the host position (MidiParam::getNormalisedValue), and it stays so that
// saved sessions sound as they did. One reader per cache.
class NormalisedValueCache
{
public:
    float get (const MidiParam& param) noexcept
    {
        auto* store = param.getValueObject();
        if (store == nullptr)
            return 0.0f;

        // The version first: a range change after it shows at the next call.
        const auto version = store->getShapeVersion();
        const auto units = store->getValue();

        if (store != lastStore || version != lastVersion || ! (units == lastUnits))
        {
            RealtimeGrace::ReadScope scope;
            lastNormalised = ParameterValueObject::toProportion (store->getFullRange(), units);
            lastStore = store;
            lastVersion = version;
            lastUnits = units;
        }
        return lastNormalised;
    }

private:
    const ParameterValueObject* lastStore = nullptr;
    std::uint32_t lastVersion = 0;
    float lastUnits = 0.0f, lastNormalised = 0.0f;
};
