/*
 * Keeps a design's slots within their ranges and its coefficients in step with them. The setters
 * store clamped values first and then call paramsChanged(), where the design recomputes; setting
 * by identifier and copying from another design both go through the index-based setters.
 */
#include "dsp/Filter.h"

namespace Dsp
{

int Filter::findParamId (int id) const noexcept
{
    for (int i = 0; i < getNumParams(); ++i)
        if (getParamInfo (i).id == id)
            return i;
    return -1;
}

Params Filter::getDefaultParams() const noexcept
{
    Params p {};
    for (int i = 0; i < getNumParams(); ++i)
        p[(size_t) i] = getParamInfo (i).defaultValue;
    return p;
}

double Filter::getParam (int index) const noexcept
{
    return index >= 0 && index < getNumParams() ? params[(size_t) index] : 0.0;
}

void Filter::setParams (const Params& newParams) noexcept
{
    for (int i = 0; i < getNumParams(); ++i)
        params[(size_t) i] = getParamInfo (i).clamp (newParams[(size_t) i]);
    paramsChanged();
}

void Filter::setParam (int index, double nativeValue) noexcept
{
    if (index < 0 || index >= getNumParams())
        return;
    // The other slots are in their ranges already: only this one needs clamping.
    params[(size_t) index] = getParamInfo (index).clamp (nativeValue);
    paramsChanged();
}

void Filter::setParamById (int id, double nativeValue) noexcept
{
    // An unknown identifier becomes index -1, which setParam() ignores without calling
    // paramsChanged().
    setParam (findParamId (id), nativeValue);
}

void Filter::copyParamsFrom (const Filter& other) noexcept
{
    // Gathered first and set together, so paramsChanged() runs once for the whole copy, not once
    // per slot.
    Params p {};
    for (int i = 0; i < getNumParams(); ++i)
    {
        const auto info = getParamInfo (i);
        const int j = other.findParamId (info.id);
        p[(size_t) i] = j >= 0 ? other.getParam (j) : info.defaultValue;
    }
    setParams (p);
}

} // namespace Dsp
