// What a face-walking stage of a worker reports to: the cancellation test and the progress
// in units, with the rules every stage follows for both.
//
// Progress units: a stage over Count objects adds 100 units per object to the status it
// finds on entry (its base), stores base + (i + (k + 1) / c) x 100 after batches of faces of
// object i, and ends at base + 100 x Count. The stop is tested before every batch and, in
// the bands, before every face; a stopped stage returns at once, leaving its output partly
// written.
#pragma once

#include <atomic>
#include <cstddef>
#include <stop_token>
#include <utility>

namespace velura {

// Terminated is read from every band at the start of every face and must be safe from any
// thread; Status and SetStatus are called on the stage's own thread only, between batches
// of faces.
class IStageControl {
public:
    virtual ~IStageControl() = default;
    virtual bool Terminated() const noexcept = 0;
    virtual float Status() const noexcept = 0;
    virtual void SetStatus(float units) noexcept = 0;
    // Whether the progress is read or a stop can be asked for: when neither, a stage's faces
    // need no batches (nothing happens between them), and one batch keeps every core busy
    // to the end of the object where the bands of a batch would wait for its slowest.
    virtual bool Watched() const noexcept { return true; }
};

// A control over a stop token and a progress counter (either may be absent). The token and
// the counter are safe from any thread; the counter must outlive the control.
class TStageControl final : public IStageControl {
public:
    TStageControl(std::stop_token stop, std::atomic<float>* status) : stop_(std::move(stop)), status_(status) {}
    bool Terminated() const noexcept override { return stop_.stop_requested(); }
    float Status() const noexcept override { return status_ ? status_->load(std::memory_order_relaxed) : 0.0f; }
    void SetStatus(float units) noexcept override
    {
        if (status_)
            status_->store(units, std::memory_order_relaxed);
    }
    bool Watched() const noexcept override { return status_ || stop_.stop_possible(); }

private:
    std::stop_token stop_;
    std::atomic<float>* status_;
};

// The progress after face k (0-based) of object i with c faces: base + (i + (k + 1) / c) x
// 100, computed in doubles, stored as a float.
float StageUnits(float base, int i, std::size_t k, std::size_t c) noexcept;
// base + 100 x count: where a stage over count objects ends.
float StageEndUnits(float base, std::size_t count) noexcept;

// Walks the c faces of object i as a face-walking stage of a worker: in batches of faces in
// order, runBatch(itemOffset + end) walking the faces before end (false when a band found
// the stop), the stop tested before each batch and the progress stored after it. False
// when stopped. Batches are about an eighth of the object, at least 1024 faces, so that
// every core has work between two progress steps; a control that is not watched takes the
// object in one batch.
template <class RunBatch>
bool RunFaceBatches(int i, std::size_t c, std::size_t itemOffset, float base, IStageControl& control,
                    RunBatch&& runBatch)
{
    const std::size_t chunk = !control.Watched() ? (c > 0 ? c : 1) : ((c + 7) / 8 > 1024 ? (c + 7) / 8 : 1024);
    for (std::size_t k0 = 0; k0 < c; k0 += chunk) {
        if (control.Terminated())
            return false;
        const std::size_t end = c - k0 < chunk ? c : k0 + chunk;
        if (!runBatch(itemOffset + end))
            return false;
        control.SetStatus(StageUnits(base, i, end - 1, c));
    }
    return true;
}

} // namespace velura
