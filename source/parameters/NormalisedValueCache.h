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
        return convert (store, version, store->getValue());
    }

    // The same conversion of a value the reader has in units (a modulated one) rather than the
    // stored value; one kind of call per cache.
    float get (const MidiParam& param, float units) noexcept
    {
        auto* store = param.getValueObject();
        return store != nullptr ? convert (store, store->getShapeVersion(), units) : 0.0f;
    }

private:
    float convert (const ParameterValueObject* store, std::uint32_t version, float units) noexcept
    {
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

    const ParameterValueObject* lastStore = nullptr;
    std::uint32_t lastVersion = 0;
    float lastUnits = 0.0f, lastNormalised = 0.0f;
};
