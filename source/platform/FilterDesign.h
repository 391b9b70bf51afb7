#pragma once

// A design of one response with its per-channel state, and the smoothed variant whose settings
// glide over a number of samples.
//
//     Dsp::SmoothedFilterDesign<Dsp::RBJ::Design::LowPass, 2, Dsp::DirectFormI> filter (1024);
//     filter.setParamById (Dsp::ParamId::frequency, 1200.0);
//     filter.process (numSamples, channels);

#include "platform/RbjDesigns.h"

#include <algorithm>

namespace Dsp
{

namespace detail
{
    // Silence checks run this often, short enough that a state decaying between two checks
    // cannot reach the denormal range.
    inline constexpr int silenceCheckInterval = 32;

    // Filters n samples of the channels in place, taking each sample's coefficients from next().
    template <int Channels, class State, class NextCoefficients>
    void filterSamples (std::array<State, Channels>& state, int n, float* const* channels, NextCoefficients&& next) noexcept
    {
        for (int start = 0; start < n; start += silenceCheckInterval)
        {
            const int end = std::min (n, start + silenceCheckInterval);
            if constexpr (Channels == 2)
            {
                float* const left = channels[0];
                float* const right = channels[1];
                for (int i = start; i < end; ++i)
                {
                    const BiquadCoefficients& k = next();
                    left[i] = (float) state[0].tick (k, left[i]);
                    right[i] = (float) state[1].tick (k, right[i]);
                }
            }
            else
            {
                float* const mono = channels[0];
                for (int i = start; i < end; ++i)
                    mono[i] = (float) state[0].tick (next(), mono[i]);
            }
            for (auto& s : state)
                s.clearIfSilent();
        }
    }
} // namespace detail

template <class DesignType, int Channels, class StateType>
class FilterDesign : public Filter
{
    static_assert (Channels == 1 || Channels == 2);

public:
    using Design = DesignType;

    FilterDesign() noexcept
    {
        params = getDefaultParams();
        coefficients = RBJ::exactCoefficients<DesignType> (params);
    }

    int getNumParams() const noexcept override { return (int) DesignType::slots.size(); }

    ParamInfo getParamInfo (int index) const noexcept override
    {
        if (index < 0 || index >= getNumParams())
            return { -1, "", 0.0, 0.0, 0.0, false };
        return DesignType::slots[(size_t) index];
    }

    int getNumChannels() const noexcept override { return Channels; }

    void reset() noexcept override
    {
        for (auto& s : state)
            s.reset();
    }

    void process (int numSamples, float* const* channels) noexcept override
    {
        const BiquadCoefficients k = coefficients;
        detail::filterSamples<Channels> (state, numSamples, channels, [&k]() -> const BiquadCoefficients& { return k; });
    }

    BiquadCoefficients getCoefficients() const noexcept override { return coefficients; }

protected:
    void paramsChanged() noexcept override { coefficients = RBJ::exactCoefficients<DesignType> (params); }

    std::array<StateType, Channels> state {};
    BiquadCoefficients coefficients;
};

// The first setting applies at once. Every later setting moves all slots in a straight line,
// sample by sample, from where they are to the new values over the transition length, and the
// coefficients follow every sample; a setting that arrives mid-way restarts from the point reached.
//
// The per-sample coefficients avoid trigonometry: the cutoff angle moves by a fixed step, so its
// sine and cosine follow by rotation, and the gain factor by a fixed ratio; both are resynchronised
// from the exact values every resyncInterval samples.
template <class DesignType, int Channels, class StateType>
class SmoothedFilterDesign : public FilterDesign<DesignType, Channels, StateType>
{
    using Base = FilterDesign<DesignType, Channels, StateType>;

public:
    explicit SmoothedFilterDesign (int transitionSamples) noexcept
        : transitionLength (std::max (1, transitionSamples)), step (transitionLength), current (this->params)
    {
        shape = RBJ::exactShape<DesignType> (current);
    }

    int getTransitionLength() const noexcept { return transitionLength; }

    // Where the slots are now: the point of the transition the last sample was filtered at.
    const Params& getCurrentParams() const noexcept { return current; }

    bool isInTransition() const noexcept { return step < transitionLength; }

    void process (int numSamples, float* const* channels) noexcept override
    {
        int done = 0;
        while (done < numSamples && isInTransition())
        {
            const int n = std::min (numSamples - done, transitionLength - step);
            float* offset[Channels];
            for (int c = 0; c < Channels; ++c)
                offset[c] = channels[c] + done;
            detail::filterSamples<Channels> (this->state, n, offset, [this]() -> const BiquadCoefficients& {
                advance();
                return this->coefficients;
            });
            done += n;
        }
        if (done < numSamples)
        {
            float* offset[Channels];
            for (int c = 0; c < Channels; ++c)
                offset[c] = channels[c] + done;
            Base::process (numSamples - done, offset);
        }
    }

private:
    static constexpr int resyncInterval = 256;
    static constexpr int widthIndex = DesignType::widthIndex;
    static constexpr int gainIndex = DesignType::gainIndex;

    void paramsChanged() noexcept override
    {
        if (! settled || this->params == current)
        {
            settled = true;
            current = this->params;
            step = transitionLength;
            shape = RBJ::exactShape<DesignType> (current);
            this->coefficients = DesignType::coefficients (shape);
            return;
        }

        start = current;
        step = 0;
        for (size_t i = 0; i < maxParams; ++i)
            delta[i] = this->params[i] - start[i];

        const double fs = start[0];
        angleMoving = delta[0] != 0.0 || delta[1] != 0.0;
        widthMoving = delta[widthIndex] != 0.0;
        gainMoving = gainIndex >= 0 && delta[(size_t) std::max (gainIndex, 0)] != 0.0;
        // The angle moves in equal steps only while the sample rate holds and the cutoff stays
        // below the Nyquist guard; otherwise every sample is computed directly.
        incremental = delta[0] == 0.0 && RBJ::effectiveCutoff (start[1], fs) == start[1]
                   && RBJ::effectiveCutoff (this->params[1], fs) == this->params[1];

        shape = RBJ::exactShape<DesignType> (start);
        w0Start = 2.0 * std::numbers::pi * RBJ::effectiveCutoff (start[1], fs) / fs;
        if (incremental && angleMoving)
        {
            angleStep = 2.0 * std::numbers::pi * delta[1] / (fs * transitionLength);
            const double half = std::sin (0.5 * angleStep);
            cosStep = std::cos (angleStep);
            sinStep = std::sin (angleStep);
            versineStep = 2.0 * half * half;
        }
        if (gainMoving)
        {
            gainRatio = RBJ::gainFactor (delta[(size_t) gainIndex] / transitionLength);
            sqrtGainRatio = std::sqrt (gainRatio);
        }
        if constexpr (DesignType::width == RBJ::Width::q)
            halfInverseQ = 0.5 / start[widthIndex];
        else if constexpr (DesignType::width == RBJ::Width::slope)
            shelfInverseQ = RBJ::shelfInverseQ (shape.A, start[widthIndex]);
    }

    void advance() noexcept
    {
        ++step;
        if (step >= transitionLength)
        {
            current = this->params;
            shape = RBJ::exactShape<DesignType> (current);
            this->coefficients = DesignType::coefficients (shape);
            return;
        }

        const double t = (double) step / (double) transitionLength;
        for (size_t i = 0; i < maxParams; ++i)
            current[i] = start[i] + delta[i] * t;

        if (! incremental || step % resyncInterval == 0)
        {
            shape = RBJ::exactShape<DesignType> (current);
            this->coefficients = DesignType::coefficients (shape);
            return;
        }

        double w0 = 0.0;
        if (angleMoving)
        {
            const double s = shape.s, v = shape.v;
            shape.s = s * cosStep + (1.0 - v) * sinStep;
            shape.v = v * cosStep + versineStep + s * sinStep;
            shape.c = 1.0 - shape.v;
            w0 = w0Start + step * angleStep;
        }
        if (gainMoving)
        {
            shape.A *= gainRatio;
            shape.sqrtA *= sqrtGainRatio;
        }

        const double width = current[widthIndex];
        if constexpr (DesignType::width == RBJ::Width::q)
        {
            if (widthMoving)
                shape.alpha = RBJ::qAlpha (shape.s, width);
            else if (angleMoving)
                shape.alpha = shape.s * halfInverseQ;
        }
        else if constexpr (DesignType::width == RBJ::Width::bandwidth)
        {
            if (angleMoving)
                shape.alpha = RBJ::bandwidthAlpha (shape.s, w0, width);
            else if (widthMoving)
                shape.alpha = RBJ::bandwidthAlpha (shape.s, w0Start, width);
        }
        else
        {
            if (gainMoving || widthMoving)
                shelfInverseQ = RBJ::shelfInverseQ (shape.A, width);
            shape.alpha = 0.5 * shape.s * shelfInverseQ;
        }
        this->coefficients = DesignType::coefficients (shape);
    }

    const int transitionLength;
    bool settled = false;
    int step = 0;
    Params current, start {}, delta {};
    Shape shape;

    bool incremental = false, angleMoving = false, widthMoving = false, gainMoving = false;
    double w0Start = 0.0, angleStep = 0.0, cosStep = 1.0, sinStep = 0.0, versineStep = 0.0;
    double gainRatio = 1.0, sqrtGainRatio = 1.0, halfInverseQ = 0.5, shelfInverseQ = 1.0;
};

} // namespace Dsp
