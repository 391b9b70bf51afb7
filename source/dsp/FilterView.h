#pragma once

#include "dsp/AutoFilterProcessor.h"

// What a filter chart shows of the auto-filter and may change: the response and its published
// slots, the spectrum of the filtered signal, which the chart drains as its single reader, and the
// response type, set through the section's owner so that a panel never writes into a running
// section.
class FilterView
{
public:
    virtual ~FilterView() = default;

    virtual int getFilterType() const noexcept = 0;
    // Moves on with every accepted response, so a panel can tell that the selection changed.
    virtual juce::uint32 getFilterTypeChanges() const noexcept = 0;
    virtual AutoFilterEngine::Snapshot getFilterSnapshot() const noexcept = 0;
    // A response 1 … 9 for the next block; false, changing nothing, for any other.
    virtual bool setFilterType (int type) = 0;
    virtual FFTProcessor& getSpectrumDisplay() noexcept = 0;
};

// A free-standing section's own view: its response requests go through a lock-free mailbox.
class SectionFilterView final : public FilterView
{
public:
    explicit SectionFilterView (AutoFilterProcessor& s) noexcept : section (s) {}

    int getFilterType() const noexcept override { return section.getFilterType(); }
    juce::uint32 getFilterTypeChanges() const noexcept override { return section.getFilterTypeChanges(); }
    AutoFilterEngine::Snapshot getFilterSnapshot() const noexcept override { return section.getFilterSnapshot(); }
    bool setFilterType (int type) override { return section.setFilterType (type); }
    FFTProcessor& getSpectrumDisplay() noexcept override { return section.getSpectrumDisplay(); }

private:
    AutoFilterProcessor& section;
};
