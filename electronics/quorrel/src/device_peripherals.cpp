// The peripherals around the electronics: the multiplexers a device switches
// before an acquisition, the light-source modules on its I2C bus, the cooled
// front end's controller, and the demo-mode pixel values.
#include <iterator>
#include <new>

#include "dza_controller.h"
#include "error_codes.h"
#include "light_source_modules.h"
#include "norvik_device.h"
#include "platform/win/crt_rand.h"
#include "platform/win/file_time.h"

using namespace quorrel;

namespace {

// A two-way multiplexer, switched through digital output 2 when this interface drives it.
constexpr int32_t kTwoWayMux = 6;
constexpr int32_t kSharedFourWayModel = 5;
// The cooled front end, whose controller comes with its own device logic.
constexpr int32_t kCooledFrontEnd = 11;
// bit 0: another interface drives the shared two-way multiplexer; bit 1: toggle mode.
constexpr uint32_t kUlvarLeavesDriving = 1;
constexpr uint32_t kUlvarToggleMode = 2;

// Multiplexer kinds switched through a serial driver.
bool isSerialMuxKind(int kind) { return kind == 7 || kind == 9 || kind == 10; }

// The level, code and info written to the error record for one module result.
struct ModuleResult {
    int32_t level, code, info;
};
// What a module's result code 1-12 leaves in the error record.
constexpr ModuleResult kModuleResults[] = {
    {kLevelNotDone, kCodeNotAvailable, 0},
    {kLevelNotDone, 308, 0},
    {kLevelNotDone, kCodeI2CWriteData, 0},
    {kLevelNotDone, 401, 0},
    {kLevelIgnored, kCodeInvalidParameter, kInfoNotSupported},
    {kLevelNotDone, kCodeAborted, 0},
    {kLevelNotDone, kCodeNotAvailable, kInfoNotSupported},
    {kLevelIgnored, kCodeNotAvailable, 832},
    {kLevelNotDone, kCodeDeviceIo, 0},
    {kLevelIgnored, kCodeNotSupported, kInfoNotSupported},
    {kLevelNotDone, kCodeDeviceIo, kInfoInvalidParameterSize},
    {kLevelNotDone, 404, 862},
};

// Maps a controller status to the info that SetDZAErrorInfo stores. Any status not listed gives 0.
int32_t controllerStatusInfo(int status) {
    switch (status) {
        case 1: return 858;
        case 2:
        case 3: return 859;
        case 4: return 857;
        case 5: return 850;
        case 6: return 860;
        default: return 0;
    }
}

// FILETIME counts 100-nanosecond ticks, so subtracting the Unix epoch and dividing by ten million
// gives whole seconds since that epoch. SimulatePixelValue uses the result as a seed.
uint32_t unixSeconds() { return static_cast<uint32_t>((win::FileTimeNow() - win::kFileTimeUnixEpoch) / 10'000'000u); }

}  // namespace

bool CNorvikDevice::OnUlvarLine() const {
    return muxControl.configured && muxControl.kind == kTwoWayMux && muxControl.ulvarDriver;
}

// The shutter uses output 1 whenever the two-way multiplexer takes output 2.
int CNorvikDevice::ShutterDigitalOutput() const { return OnUlvarLine() ? 1 : 2; }

bool CNorvikDevice::SetUlvarDriver(bool drives) {
    muxControl.ulvarDriver = drives;
    return true;
}

// Reports only bit 0. The toggle bit is used only inside SelectMuxChannel.
int CNorvikDevice::GetUlvarControlMode() { return static_cast<int>(ulvarControlMode & kUlvarLeavesDriving); }

// In toggle mode on a two-way multiplexer, a request for 2 flips the channel and any other request
// keeps it. Example: starting from 1, asking for 2 gives 2, and asking for 1 afterwards still
// gives 2.
bool CNorvikDevice::SelectMuxChannel(int channel) {
    QuorrelMuxControl& mux = muxControl;
    int requested = channel;
    if ((ulvarControlMode & kUlvarToggleMode) && mux.configured && mux.kind == kTwoWayMux) {
        if (channel == 2) ulvarToggle = !ulvarToggle;
        requested = ulvarToggle ? 2 : 1;
    }
    mux.SetSelectedChannel(requested);
    // An unconfigured multiplexer only records the choice.
    if (!mux.configured) return true;
    const int selected = mux.selectedChannel;

    if (mux.kind == kTwoWayMux) {
        // Only the interface that drives the line sets the output, then pauses for ulvarDelay. The
        // current channel is recorded either way.
        if (selected != currentMuxChannel && mux.ulvarDriver) {
            if (!IOSetDigOutput(2, selected == 2)) return false;
            PauseUnlessQuit(ulvarDelay);
        }
        currentMuxChannel = static_cast<uint16_t>(selected);
        return true;
    }
    if (!isSerialMuxKind(mux.kind)) return true;
    // The shared four-way multiplexer may have been switched by another interface.
    if (mux.model == kSharedFourWayModel) currentMuxChannel = 0;
    // The command is skipped when the multiplexer is already on the channel or has no driver.
    if (selected != currentMuxChannel && mux.driver) {
        const int result = mux.driver->SelectChannel(selected);
        if (result != 0) {
            // A positive result is offset by kInfoSystemError, -2 stands for a time-out, and any
            // other negative value gives info 0.
            const int32_t info = result > 0 ? result + kInfoSystemError : result == -2 ? kInfoMuxTimeout : 0;
            return SetError(kLevelNotDone, kCodeMuxCommunication, info);
        }
    }
    currentMuxChannel = static_cast<uint16_t>(selected);
    return true;
}

// Lamps are probed at every position first, then lasers. Each successful probe takes the next
// index, even when the module is then rejected.
bool CNorvikDevice::ScanI2CComponents() {
    DeleteI2CComponents();
    lightSourceCount = flashLampCount = otherLampCount = secondGenerationCount = 0;
    const ModulePause pause = [this](uint32_t ms) { PauseUnlessQuit(ms); };
    // One run of indexes over both kinds, the lamp modules first; a module
    // that is no light source keeps its index empty.
    int next = 0;
    for (int position = 0; position < kModulePositions; ++position) {
        QuorrelLampModule* lamp = nullptr;
        if (!QuorrelLampModule::ProbeLampModule(interfaceId, position, &lamp, pause)) continue;
        const int slot = next++;
        // A lamp type above 4, or a probe past the last slot, is deleted, and the index it took
        // stays empty.
        if (lamp->type > 4 || slot >= kLightSourceSlots) {
            delete lamp;
            continue;
        }
        lightSources1[slot] = lamp;
        ++lightSourceCount;
        // Type 1 counts as a flash lamp. Types 0 and 2 to 4 count as other lamps.
        ++(lamp->type == 1 ? flashLampCount : otherLampCount);
    }
    for (int position = 0; position < kModulePositions; ++position) {
        QuorrelLaserModule* laser = nullptr;
        if (!QuorrelLaserModule::ProbeLaserModule(interfaceId, position, &laser, pause)) continue;
        const int slot = next++;
        // Only the laser module type is kept. Like a rejected lamp, a rejected laser still uses up
        // its index.
        if (laser->type != kLaserModuleType || slot >= kLightSourceSlots) {
            delete laser;
            continue;
        }
        lightSources2[slot] = laser;
        ++lightSourceCount;
        ++secondGenerationCount;
    }
    return true;
}

// Counts down only for modules actually deleted, and returns true once the count reaches zero.
bool CNorvikDevice::DeleteI2CComponents() {
    for (int i = 0; i < kLightSourceSlots; ++i) {
        if (lightSources1[i]) {
            delete lightSources1[i];
            lightSources1[i] = nullptr;
            if (lightSourceCount) --lightSourceCount;
        }
        if (lightSources2[i]) {
            delete lightSources2[i];
            lightSources2[i] = nullptr;
            if (lightSourceCount) --lightSourceCount;
        }
    }
    return lightSourceCount == 0;
}

void CNorvikDevice::DeletePeripherals() {
    DeleteI2CComponents();
    // A driver closes its port as it goes, unless another driver shares it.
    delete muxControl.driver;
    muxControl.driver = nullptr;
    delete coolingController;
    coolingController = nullptr;
}

bool CNorvikDevice::LS_CheckIndex(int index) {
    // An index out of range is an invalid parameter. An empty slot, including one left by a
    // rejected probe, is reported as not open.
    if (index < 1 || index > kLightSourceSlots) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    if (!lightSources1[index - 1] && !lightSources2[index - 1])
        return SetError(kLevelIgnored, kCodeNotOpen, kInfoInvalidIndex);
    return true;
}

bool CNorvikDevice::LS_IsInitialized(int index) {
    if (!LS_CheckIndex(index)) return false;
    // Only lamp slots are consulted, so an index holding a laser reports false.
    const QuorrelLampModule* module = lightSources1[index - 1];
    return module && module->initialized;
}

int CNorvikDevice::LS_GetCount() { return lightSourceCount; }

bool CNorvikDevice::LS_CheckResult(int moduleResult) {
    // Only the low byte counts, so 0x103 is result 3. Result 0 succeeds, 1 to 12 are looked up in
    // the table, and 13 or above records not-done with code 0.
    const int result = moduleResult & 0xFF;
    if (result == 0) return true;
    if (result > static_cast<int>(std::size(kModuleResults))) return SetError(kLevelNotDone, 0, 0);
    const ModuleResult& r = kModuleResults[result - 1];
    return SetError(r.level, r.code, r.info);
}

CDZAController* CNorvikDevice::CoolingController() {
    // The controller is created on first use and then reused. If allocation fails, a memory error
    // is recorded and null is returned.
    if (!coolingController) coolingController = new (std::nothrow) CDZAController(interfaceId, *this);
    if (!coolingController) SetError(kLevelIgnored, kCodeMemory, 0);
    return coolingController;
}

// Sets the level, then the code and info from the status. SetDZAErrorInfo returns true, so this
// returns false.
bool CNorvikDevice::ControllerFailed(int status) {
    GetErrorRecord()->level = kLevelNotDone;
    return !SetDZAErrorInfo(status);
}

// Passes the first sensor's code, rows, pixel count and fourth word, each narrowed to 16 bits.
bool CNorvikDevice::HandSensorValuesOver(CDZAController& controller) {
    const QuorrelConfiguration& c = configuration;
    return controller.SetSensorValues(static_cast<int16_t>(c.sensorCode[0]), static_cast<int16_t>(c.rows[0]),
                                      static_cast<int16_t>(c.pixelCount[0]), static_cast<int16_t>(c.sensorWord4[0]));
}

bool CNorvikDevice::InitializeOperationElectronics(int) {
    // Only the cooled front end has a controller, so any other front end succeeds at once.
    if (configuration.frontEndType != kCooledFrontEnd) return true;
    CDZAController* controller = CoolingController();
    if (!controller) return false;
    if (!controller->present) {
        // The record is cleared so that the code read after a failed Initialize comes from that
        // call.
        ClearErrorRecord();
        if (!controller->Initialize()) {
            // A front end whose controller is set by its jumpers, or that does
            // not answer on the bus, runs without it.
            const int32_t transfer = GetErrorRecord()->code;
            if (controller->status == CDZAController::kJumperEnabled || transfer == kCodeI2CTransmission ||
                transfer == kCodeI2CNoAcknowledge)
                return true;
            return ControllerFailed(controller->status);
        }
    }
    // This runs every time, even for a controller already present, and always applies binning mode
    // 0.
    if (!HandSensorValuesOver(*controller) || !controller->ApplyBinning(0)) return ControllerFailed(controller->status);
    return true;
}

bool CNorvikDevice::ParaSetDZACoolingEnable(int, int on) {
    if (configuration.frontEndType != kCooledFrontEnd) return SetError(kLevelIgnored, kCodeNotAvailable, 0);
    CDZAController* controller = CoolingController();
    if (!controller) return false;
    if (!controller->present) return ControllerFailed(controller->status);
    if (!controller->valuesSet && !HandSensorValuesOver(*controller)) return ControllerFailed(controller->status);
    if (!controller->SetCooling(on != 0)) return ControllerFailed(controller->status);
    return true;
}

bool CNorvikDevice::ParaSetDZABinningMode(int, int mode) {
    if (configuration.frontEndType != kCooledFrontEnd) return SetError(kLevelIgnored, kCodeNotAvailable, 0);
    CDZAController* controller = CoolingController();
    if (!controller) return false;
    if (!controller->present) return ControllerFailed(controller->status);
    // The mode is checked after the presence test, so a missing controller is reported first.
    if (mode < 0 || mode > 2) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    if (!DeInitializeOperationElectronics()) return ControllerFailed(controller->status);
    if (!controller->valuesSet && !HandSensorValuesOver(*controller)) return ControllerFailed(controller->status);
    if (!controller->ApplyBinning(mode)) return ControllerFailed(controller->status);
    // The binning value replaces the first sensor's row count before the electronics are set up
    // again.
    configuration.rows[0] = controller->binningValue;
    return InitializeOperationElectronics(0);
}

bool CNorvikDevice::SetDZAErrorInfo(int status) {
    DeviceErrorRecord* record = GetErrorRecord();
    record->code = kCodeDZAConfig;
    record->info = controllerStatusInfo(status);
    return true;
}

CDZAController* CNorvikDevice::HWConfig_ParaGetHWConfigurationEx2() {
    // Never creates the controller. Before the first CoolingController call, this records not-open
    // and returns null.
    if (!coolingController) SetError(kLevelIgnored, kCodeNotOpen, 0);
    return coolingController;
}

double CNorvikDevice::SimulatePixelValue(int pixel) {
    // Pixel 0 begins a simulated scan: it waits for the first integration time and reseeds from
    // the clock's seconds.
    if (pixel == 0) {
        PauseUnlessQuit(static_cast<uint32_t>(integrationTime1));
        win::srand(unixSeconds());
    }
    const double noise = win::rand() / 10;
    // Before a configuration there are no pixels to spread the ramp over.
    if (transferPixels <= 0) return noise;
    // Example: 6.5 ms over 1000 pixels gives 6.5 × 32000 / 6500 / 1000 = 0.032 per pixel, so pixel
    // 500 lies 16 above its noise.
    return noise + integrationTime1 * 32000 / 6500 / transferPixels * pixel;
}
