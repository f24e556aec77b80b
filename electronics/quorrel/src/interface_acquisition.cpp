// The acquisition over one or all interfaces, and the shutter positions that
// follow the same rules without an acquisition.
#include <algorithm>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "error_codes.h"
#include "interface_table.h"
#include "platform/win/events.h"
#include "spectra_device.h"

using namespace quorrel;

namespace {

constexpr int kFirstInterface = 1;
constexpr int kLastInterface = CInterfaceTable::kSlotCount - 1;
// The number of passes the multiplexer set-up of a device asks for.
constexpr int kParamPassCount = 20;
constexpr int32_t kFirstWarningLevel = 50;

bool isErrorLevel(int32_t level) { return level >= 1 && level < kFirstWarningLevel; }

// The interfaces a call takes into account: the id given alone when it is 1
// or more (and passes the initialised check), else 1-15. A refused argument
// gives {id, 5, 505, 808}.
struct Range {
    int first, last;
};
std::optional<Range> CheckRange(CInterfaceTable& table, int id, bool argumentValid) {
    if (!argumentValid) {
        table.SetPending({id, kLevelIgnored, kCodeInvalidParameter, kInfoInvalidUse});
        return std::nullopt;
    }
    if (id < kFirstInterface) return Range{kFirstInterface, kLastInterface};
    if (!table.CheckInitialized(id)) return std::nullopt;
    return Range{id, id};
}

// Where a shutter goes before an acquisition (open for spectra, closed for
// dark current); nothing for a shutter used only for dark acquisitions and spectra.
std::optional<bool> shutterBefore(CSpectraDevice& device, bool light) {
    if (light && device.IsShutterDarkOnly()) return std::nullopt;
    return light;
}

// Where it goes afterwards: back to rest, or for a dark-only shutter open
// again after dark current and left alone after spectra.
std::optional<bool> shutterAfter(CSpectraDevice& device, bool light) {
    if (device.IsShutterDarkOnly()) return light ? std::nullopt : std::optional<bool>(true);
    return !device.IsShutterClosedAtRest();
}

// The devices one call has started and not yet completed, and what the
// completed ones left: the first failure and the first warning, each with the
// device's error record as it stood when that device was completed (a later
// pass clears the records of the devices it starts again).
class AcquisitionRun {
  public:
    struct Started {
        int id;
        win::HANDLE done;   // the device's acquisition-done event
        win::HANDLE ended;  // its worker's end
        int sequenceIndex;  // the time stamps' sequence index
    };

    AcquisitionRun(CInterfaceTable& table, bool light, int* scanCount, int* lostCount)
        : table_(table), light_(light), scanCount_(scanCount), lostCount_(lostCount) {}

    void Add(const Started& device) {
        started_.push_back(device);
        anyStarted = true;
    }

    // Completes every started device in the order their acquisitions end.
    // False when a wait itself failed, with the pending error set.
    bool CompleteAll() {
        while (!started_.empty())
            if (!CompleteNext()) return false;
        return true;
    }

    // Before an early return: every started device is through (its done event,
    // or its worker's end) before its slot lock goes, so that no worker is still
    // filling the transfer buffers the next call on it may resize. The burst
    // mode comes back; nothing is read and the pending error stays.
    void Drain() {
        for (const Started& device : started_) {
            const win::HANDLE events[] = {device.done, device.ended};
            if (win::WaitForMultipleObjects(2, events, false, win::INFINITE) == win::WAIT_OBJECT_0)
                win::ResetEvent(device.done);
            auto slot = table_.LockSlot(device.id);
            table_.DeviceAt(device.id)->ResumeBurstMode();
        }
        started_.clear();
    }

    bool anyStarted = false;
    std::optional<PendingError> failure;
    std::optional<PendingError> warning;

  private:
    // Waits for the first of the started devices to end its acquisition (the
    // earliest in start order when several have) or, failing that, for one whose
    // worker has ended without signalling, so that a dead worker never keeps the
    // call waiting. There is no time limit of the library's own: an externally
    // triggered acquisition may take long.
    bool CompleteNext() {
        const size_t n = started_.size();
        std::vector<win::HANDLE> handles(2 * n);
        for (size_t i = 0; i < n; ++i) {
            handles[i] = started_[i].done;
            handles[n + i] = started_[i].ended;
        }
        const uint32_t result =
            win::WaitForMultipleObjects(static_cast<uint32_t>(2 * n), handles.data(), false, win::INFINITE);
        if (result >= win::WAIT_OBJECT_0 + 2 * n) {
            table_.SetPending(
                {0, kLevelNotDone, kCodeAcqThread, kInfoSystemError + static_cast<int32_t>(win::GetLastError())});
            return false;
        }
        const size_t signalled = result - win::WAIT_OBJECT_0;
        const bool done = signalled < n;
        const Started device = started_[signalled % n];
        started_.erase(started_.begin() + static_cast<std::ptrdiff_t>(signalled % n));
        if (done) win::ResetEvent(device.done);
        Complete(device, done);
        return true;
    }

    void Complete(const Started& started, bool done) {
        auto slot = table_.LockSlot(started.id);
        CSpectraDevice& device = *table_.DeviceAt(started.id);
        DeviceErrorRecord& record = *device.GetErrorRecord();
        bool failed = false;
        std::optional<PendingError> warned;
        if (!done) {
            // The worker has gone without finishing: nothing was transferred.
            record.level = kLevelNotDone;
            record.code = kCodeAcqThread;
            record.info = 0;
            failed = true;
        } else {
            // The device's error record decides; a device that is not ok without
            // an error level of its own names no failure.
            device.IsAcquisitionOk();
            const PendingError left{started.id, record.level, record.code, record.info};
            if (isErrorLevel(left.level)) {
                failed = true;
            } else {
                if (light_) device.FillTimeStamps(0, started.sequenceIndex);
                if (!device.ReadSpectra(light_ ? 1 : 0))
                    failed = true;
                else if (left.level >= kFirstWarningLevel)
                    warned = left;
            }
        }
        if (!failed && light_ && (scanCount_ || lostCount_)) {
            // A transport that leaves the counters alone counts 0.
            int spectra = 0, lost = 0;
            if (!device.GetScanCounters(&spectra, &lost)) {
                failed = true;
            } else {
                if (scanCount_) *scanCount_ += spectra;
                // A negative lost count (the device lost track) ends the sum: it
                // stands for the whole, whichever device ends first.
                if (lostCount_ && *lostCount_ >= 0) *lostCount_ = lost < 0 ? lost : *lostCount_ + lost;
            }
        }
        const PendingError now{started.id, record.level, record.code, record.info};
        device.ResumeBurstMode();
        if (failed) {
            if (!failure) failure = now;
        } else if (warned && !warning) {
            warning = warned;
        }
    }

    CInterfaceTable& table_;
    const bool light_;
    int* const scanCount_;
    int* const lostCount_;
    std::vector<Started> started_;  // in start order
};

}  // namespace

void CInterfaceTable::ReleaseHeldLocks(bool (&held)[kSlotCount]) {
    for (int id = 0; id < kSlotCount; ++id) {
        if (!held[id]) continue;
        slotLocks[id].Leave();
        held[id] = false;
    }
}

bool CInterfaceTable::Acquire(int id, int light, bool useShutter, int, int shutterDelay, int* scanCount,
                              int* lostCount) {
    bool held[kSlotCount] = {};
    const std::optional<Range> range = CheckRange(*this, id, light == 0 || light == 1);
    if (!range) return false;
    const auto [first, last] = *range;
    if (scanCount) *scanCount = 0;
    if (lostCount) *lostCount = 0;
    const auto fail = [&] {
        ReleaseHeldLocks(held);
        return false;
    };

    // Preparation: the slot locks of the devices taking part stay held to the
    // end; the shutters of the whole range move.
    int maxPasses = 0;
    for (int g = first; g <= last; ++g) {
        auto slot = LockSlot(g);
        CSpectraDevice* device = devices[g];
        if (!device) continue;
        if (!CheckInitialized(g)) {
            // The device's own record stands for the failure, as the library has
            // always reported it, not the check's error.
            TakeErrorOf(g, *device);
            return fail();
        }
        if (id != 0 || device->IsInterfaceActive()) {
            LockSlot(g).release();
            held[g] = true;
            int passes = 0;
            if (!device->GetParameterInt(kParamPassCount, &passes, 0)) {
                TakeDeviceError(g);
                return fail();
            }
            maxPasses = std::max(maxPasses, passes);
        }
        if (!useShutter) continue;
        const std::optional<bool> open = shutterBefore(*device, light == 1);
        if (open && !device->SetShutter(*open, true, false, shutterDelay)) {
            TakeDeviceError(g);
            return fail();
        }
    }

    // The passes over the multiplexer channels; the shutters stay where they
    // were moved when one fails early.
    AcquisitionRun run(*this, light == 1, scanCount, lostCount);
    const auto failStarted = [&] {
        run.Drain();
        return fail();
    };
    const int passes = std::max(maxPasses, 1);
    for (int pass = 1; pass <= passes; ++pass) {
        for (int g = first; g <= last; ++g) {
            if (!held[g]) continue;
            auto slot = LockSlot(g);
            CSpectraDevice& device = *devices[g];
            int passCount = 1;
            if (pass > 1 && !device.GetParameterInt(kParamPassCount, &passCount, 0)) {
                TakeDeviceError(g);
                return failStarted();
            }
            if (pass > passCount) continue;
            if (!device.SelectMuxChannel(pass) || !device.StartAcquisition(light)) {
                TakeDeviceError(g);
                return failStarted();
            }
            const win::HANDLE done = device.AcquisitionDoneEvent();
            if (!done || done == win::INVALID_HANDLE_VALUE) {
                SetPending({g, kLevelNotDone, kCodeDeviceIo, 0});
                return failStarted();
            }
            // A device that may not acquire beside others (a serial multiplexer
            // that switches between scans) is completed, with every device started
            // before it, ahead of the next start. Its stamps take sequence index 0.
            const bool concurrent = device.IsConcurrentAcquisitionAllowed();
            run.Add({g, done, device.ThreadEndedEvent(), concurrent ? pass - 1 : 0});
            if (!concurrent && !run.CompleteAll()) return failStarted();
        }
        if (!run.CompleteAll()) return failStarted();
        if (run.failure) {
            SetPending(*run.failure);
            break;
        }
        if (run.warning) SetPending(*run.warning);
    }

    // The shutters back, over the whole range: those of the devices taking
    // part under the locks held, then, holding none, each of the others under
    // its own lock, so that no lock is taken below one held.
    std::optional<int> restoreFailed;
    const auto restore = [&](int g) {
        auto slot = LockSlot(g);
        CSpectraDevice* device = devices[g];
        if (!device) return;
        const std::optional<bool> open = shutterAfter(*device, light == 1);
        if (open && !device->SetShutter(*open, true, false, shutterDelay) && !restoreFailed) restoreFailed = g;
    };
    bool restoreLater[kSlotCount] = {};
    for (int g = first; g <= last; ++g) {
        if (!useShutter) break;
        if (held[g]) restore(g);
        else restoreLater[g] = true;
    }
    ReleaseHeldLocks(held);
    for (int g = first; g <= last; ++g)
        if (restoreLater[g]) restore(g);
    if (!run.anyStarted) {
        SetPending({0, kLevelNotDone, kCodeNoneActivated, kInfoInvalidUse});
        return false;
    }
    if (run.failure) return false;
    if (restoreFailed) {
        TakeDeviceError(*restoreFailed);
        return false;
    }
    return !run.warning;
}

bool CInterfaceTable::SetShutterPosition(int id, int position, int explicitPosition) {
    const std::optional<Range> range = CheckRange(*this, id, position == 0 || position == 1);
    if (!range) return false;
    const auto [first, last] = *range;
    for (int g = first; g <= last; ++g) {
        auto slot = LockSlot(g);
        CSpectraDevice* device = devices[g];
        if (!device) continue;
        if (!CheckInitialized(g)) return false;
        bool open = false;
        if (device->IsShutterDarkOnly()) {
            if (position == 1) continue;
        } else {
            open = explicitPosition != 0 ? position == 1 : !device->IsShutterClosedAtRest();
        }
        if (!device->SetShutter(open, true, false, -1)) {
            TakeDeviceError(g);
            return false;
        }
    }
    return true;
}
