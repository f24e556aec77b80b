// The warning checks of the interfaces with the library's warning-box switch,
// and the exposure search.
#include <cstdint>
#include <mutex>
#include <optional>

#include "error_box.h"
#include "error_codes.h"
#include "export_frame.h"
#include "interface_ops.h"
#include "last_error.h"
#include "quorrel/quorrel_acquisition.h"
#include "spectra_device.h"

using namespace quorrel;

namespace {

constexpr int kFirstInterface = 1;
constexpr int kLastInterface = CInterfaceTable::kSlotCount - 1;
constexpr int32_t kMaskSupported = -3;
constexpr int32_t kMaskEnabled = -2;
// Checks 1 (ADC range), 2 (spectra buffer) and 4 (FIFO overflow).
constexpr int32_t kMaskAllChecks = 7;

CInterfaceTable& table() { return InterfaceTable(); }

// What the call leaves: the result, and whether a failure was recorded, for
// the box that follows once the error lock is left.
struct Outcome {
    int32_t result;
    bool recorded;
};

class WarningCall {
  public:
    WarningCall(const char* name, int32_t interfaceId) : name_(name), interfaceId_(interfaceId) {}

    Outcome Fail(int32_t level, int32_t code, int32_t info) { return Fail({interfaceId_, level, code, info}); }
    Outcome Fail(const PendingError& error) {
        RecordFailure(name_, error.interfaceId, error.level, error.code, error.info);
        return {kResultFailed, true};
    }
    // The pending error as the record's cause, with the interface id given.
    Outcome FailFromPending(int32_t recordedId) {
        PendingError pending = table().SnapshotPendingError();
        pending.interfaceId = recordedId;
        return Fail(pending);
    }

    // mask -3 or -2 on one interface: the 16-bit mask, zero-extended.
    Outcome ReadMask(int32_t mask) {
        if (interfaceId_ == 0) return Fail(kLevelIgnored, kCodeInvalidParameter, kInfoInvalidInterfaceId);
        int16_t value = 0;
        const bool read = mask == kMaskSupported ? core::GetSupportedWarnings(interfaceId_, &value)
                                                 : core::GetEnabledWarnings(interfaceId_, &value);
        if (!read) return FailFromPending(interfaceId_);
        return {static_cast<uint16_t>(value), false};
    }

    // Every check off over the range; the first failing interface stops it. The
    // switch follows showBoxes whatever happened.
    Outcome SwitchOff(int32_t showBoxes) {
        std::optional<Outcome> failed;
        for (int g = first(); g <= last() && !failed; ++g) {
            auto slot = table().LockSlot(g);
            if (table().CheckInitialized(g)) {
                if (!table().DeviceAt(g)->EnableWarnings(0)) {
                    table().TakeDeviceError(g);
                    failed = FailFromPending(interfaceId_);
                }
            } else if (interfaceId_ != 0) {
                failed = Fail(kLevelIgnored, kCodeNotOpen, 0);
            }
        }
        SetWarningBoxesOn(showBoxes != 0 ? kBoxesOn : kBoxesOff);
        return failed.value_or(Outcome{kResultOk, false});
    }

    // The checks of the mask over the range; a failing interface does not stop
    // the others, and the record keeps the last failure. The switch changes
    // only when every initialised interface took the mask.
    Outcome Enable(int32_t mask, int32_t showBoxes) {
        int initialised = 0;
        std::optional<Outcome> failed;
        for (int g = first(); g <= last(); ++g) {
            auto slot = table().LockSlot(g);
            if (!table().CheckInitialized(g)) {
                if (interfaceId_ != 0) return FailFromPending(g);
                continue;
            }
            ++initialised;
            CSpectraDevice& device = *table().DeviceAt(g);
            // The device gives no cause of its own when it refuses a mask.
            if (!device.IsWarningSupported(mask)) {
                failed = mask < 0 ? Fail({g, kLevelIgnored, kCodeInvalidParameter, 0})
                                  : Fail({g, kLevelIgnored, kCodeNotSupported, kInfoNotSupported});
            } else if (!device.EnableWarnings(mask)) {
                table().TakeDeviceError(g);
                failed = FailFromPending(g);
            }
        }
        if (initialised == 0) return Fail(kLevelIgnored, kCodeNotOpen, 0);
        if (failed) return *failed;
        SetWarningBoxesOn(showBoxes != 0 ? kBoxesOn : kBoxesOff);
        return {kResultOk, false};
    }

  private:
    int first() const { return interfaceId_ == 0 ? kFirstInterface : interfaceId_; }
    int last() const { return interfaceId_ == 0 ? kLastInterface : interfaceId_; }

    const char* name_;
    int32_t interfaceId_;
};

}  // namespace

extern "C" {

int32_t Quorrel_WarningMessagesEx(int32_t mask, int32_t showBoxes, int32_t interfaceId) {
    if (LibraryRefused()) return kResultFailed;
    table().SetExportName(interfaceId, __func__);
    Outcome outcome{};
    {
        // Held across the device calls, so that no other export records an
        // error meanwhile and two of these calls run one after the other.
        std::lock_guard<win::CriticalSection> g(ErrorLock());
        WarningCall call(__func__, interfaceId);
        if (interfaceId < 0 || interfaceId > kLastInterface)
            outcome = call.Fail(kLevelIgnored, kCodeInvalidParameter, kInfoInvalidInterfaceId);
        else if (mask == kMaskSupported || mask == kMaskEnabled)
            outcome = call.ReadMask(mask);
        else if (mask > kMaskAllChecks)
            outcome = call.Fail(kLevelIgnored, kCodeInvalidParameter, 0);
        else if (mask == 0)
            outcome = call.SwitchOff(showBoxes);
        else
            outcome = call.Enable(mask, showBoxes);
    }
    if (outcome.recorded) ShowErrorBox();
    return outcome.result;
}

int32_t Quorrel_DetermineMaxIntensity(int32_t low, int32_t high, int32_t* timeOut, int32_t* flashOut,
                                      int32_t interfaceId) {
    if (LibraryRefused()) return kResultFailed;
    // The search's own acquisitions show no error box.
    const int32_t boxes = ErrorBoxesOn();
    SetErrorBoxesOn(kBoxesOff);
    table().SetExportName(interfaceId, __func__);
    int result = 0;
    const bool searched = core::DetermineMaxIntensity(interfaceId, low, high, timeOut, flashOut, &result);
    SetErrorBoxesOn(boxes);
    return searched ? result : FailFromPending({__func__, interfaceId});
}

}  // extern "C"
