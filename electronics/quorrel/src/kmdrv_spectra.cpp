// The kernel-mode driver device between the common device logic and the
// driver block: the clock divider and pixel geometry of a configuration, the
// parameters (with the long and longest integration-time options), and the
// reading of the returned counts into the raw-data records mapped to the
// channels.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "error_codes.h"
#include "kmdrv_device.h"
#include "raw_data.h"
#include "sensor_table.h"

using namespace quorrel;

namespace {

// These dividers are written to both block.clockDivider and counterDivider: the standard one for
// front ends 3, 6, 9 and 11, and the smaller one for front end 10.
constexpr uint16_t kDividerStandard = 800;
constexpr uint16_t kDividerFrontEnd10 = 200;
constexpr uint16_t kDividerLongTime = 8000;      // parameter 12
constexpr uint16_t kDividerLongestTime = 64000;  // parameter 13
// ApplyConfiguration turns an option into a divider of option × 1000, so 8 gives 8000 and 64 gives
// 64000, matching the two long-time dividers.
constexpr int16_t kLongTimeOption = 8;
constexpr int16_t kLongestTimeOption = 64;
// This value in channelPixels and readoutPixels marks a multi-row transfer.
constexpr uint16_t kMultiRowPixels = 0xFFFF;
constexpr uint16_t kTechnologyClass3 = 0x0A0A;
constexpr int32_t kInfoFrontEndNotServed = 2;
// The unsigned counts of front ends 9 and 11 are offset by this.
constexpr double kUnsignedOffset = 32768.0;
// This is the full scale passed to the record fill: unsigned counts use 65535 and signed ones
// 32767.
constexpr double kFullScaleUnsigned = 65535.0;
constexpr double kFullScaleSigned = 32767.0;

// For these sensor codes the readout is twice the pixel count when there are fewer than 512
// pixels.
bool doublesReadout(int sensorCode) { return sensorCode == 5 || sensorCode == 18 || sensorCode == 19; }

// a x b, stopping at UINT64_MAX.
uint64_t timesSaturated(uint64_t a, uint64_t b) {
    uint64_t product = 0;
    // On overflow the result stands at UINT64_MAX, so a bound check against any capacity fails
    // instead of passing a wrapped value.
    return __builtin_mul_overflow(a, b, &product) ? UINT64_MAX : product;
}

uint64_t plusSaturated(uint64_t a, uint64_t b) {
    uint64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
}

}  // namespace

// --- Taking over a configuration --------------------------------------------

bool CKMDrvDevice::ApplyConfiguration(const QuorrelConfiguration* config) {
    // The common part must accept the configuration first, and a front end it accepts can still be
    // refused below.
    if (!CNorvikDevice::ApplyConfiguration(config)) return false;
    uint16_t divider;
    switch (config->frontEndType) {
        case 3:
        case 6:
        case 9:
        case 11: divider = kDividerStandard; break;
        case 10: divider = kDividerFrontEnd10; break;
        default: return InvalidValue(kInfoFrontEndNotServed);
    }
    const int code = configuration.sensorCode[0];
    if (code == kSensorFromFile) {
        // The file's divider goes into a 16-bit field: a value it cannot hold
        // would run the counter at another clock than the one asked for.
        const double fileDivider = std::trunc(sensorParameters[1]);
        if (!(fileDivider >= 1.0 && fileDivider <= 65535.0)) return InvalidValue(kInfoInvalidConfiguration);
        divider = static_cast<uint16_t>(fileDivider);
    }
    // An active long-time option overrides both the front-end divider and the file's divider.
    if (longTimeOption) divider = static_cast<uint16_t>(longTimeOption * 1000);
    block.clockDivider = divider;
    // counterDivider mirrors the block's divider; ApplyLongTimeOption compares against it and
    // saves it for the way back.
    counterDivider = divider;

    // The word is cleared first, and only readout class 3 sets it again.
    block.technologyWord = 0;
    const int pixels = configuration.pixelCount[0];
    const int rows = configuration.rows[0];
    const SensorTableEntry* entry = FindSensorEntry(code);
    // A from-file sensor takes its class from the file and the others from the sensor table; a
    // code missing from the table falls to the default layout.
    const int technology = code == kSensorFromFile ? sensorTechnology : entry ? ReadoutClass(*entry) : 0;
    // The pixel count is truncated for the 16-bit fields, while spectrumPixels takes the full int.
    const uint16_t p16 = static_cast<uint16_t>(pixels);
    if (technology == 2) {
        block.channelPixels = p16;
        block.spectrumPixels = pixels;
        // For example, sensor code 5 with 256 pixels reads out 512, but with 1024 pixels it reads
        // out 1024.
        block.readoutPixels = doublesReadout(code) && pixels < 512 ? static_cast<uint16_t>(2 * pixels) : p16;
        readoutPixels = block.readoutPixels;
        // transferPixels sets how far apart consecutive scans lie when ReadSpectra walks a burst.
        transferPixels = pixels;
    } else if (technology == 3) {
        block.technologyWord = kTechnologyClass3;
        if (rows > 1) {
            // Multi-row transfer: every row's pixels, one after the other, in the tail.
            block.flags |= kFlagMultiRow;
            // For example, 4 rows of 1024 pixels give totalPixels and spectrumPixels of 4096, with
            // both 16-bit pixel fields at 0xFFFF.
            block.channelPixels = block.readoutPixels = kMultiRowPixels;
            block.totalPixels = block.spectrumPixels = rows * pixels;
        } else {
            // The flag is cleared so that a former multi-row configuration does not leave
            // ReadSpectra reading 32-bit values from the tail.
            block.flags &= ~kFlagMultiRow;
            block.channelPixels = block.readoutPixels = p16;
            block.totalPixels = block.spectrumPixels = pixels;
        }
        readoutPixels = block.totalPixels;
        transferPixels = block.spectrumPixels;
    } else {
        block.channelPixels = block.readoutPixels = p16;
        block.spectrumPixels = pixels;
        readoutPixels = transferPixels = pixels;
    }
    block.frontEndType = static_cast<uint8_t>(config->frontEndType);
    block.configuredPixels = p16;
    block.sensorCode = static_cast<uint8_t>(code);
    return true;
}

// --- Parameters -------------------------------------------------------------

bool CKMDrvDevice::SetParameterDouble(int id, double value) {
    // Setting this time directly drops any long-time option and restores the divider saved when
    // the option was taken.
    if (id == 11) {
        integrationTime1 = value;
        longTimeOption = 0;
        if (savedClockDivider) {
            block.clockDivider = counterDivider = static_cast<uint16_t>(savedClockDivider);
            savedClockDivider = 0;
        }
        // An adapted time stands as a failed set: the caller reads the time in effect back.
        return ApplyIntegrationTime(&value, 0) && !time1Limited;
    }
    // The second integration time does no divider handling.
    if (id == 14) {
        integrationTime2 = value;
        return ApplyIntegrationTime(&value, 1) && !time2Limited;
    }
    // Only ids 11 and 14 are taken as doubles.
    return InvalidValue();
}

bool CKMDrvDevice::ApplyLongTimeOption(int id, int value, int reserved) {
    // Only id 13 needs the feature check, and reserved is passed as its argument.
    if (id == 13 && !CheckIoFeature(6, reserved)) return false;
    const uint16_t divider = id == 12 ? kDividerLongTime : kDividerLongestTime;
    wholeNumberTime = 1;
    // For example, from the standard 800, id 12 saves 800 and sets 8000; id 13 then sets 64000 but
    // leaves 800 saved; and id 11 later brings 800 back.
    if (counterDivider != divider) {
        // Only the standard divider is kept for the way back to it.
        if (longTimeOption == 0) savedClockDivider = static_cast<int16_t>(counterDivider);
        block.clockDivider = counterDivider = divider;
    }
    longTimeOption = id == 12 ? kLongTimeOption : kLongestTimeOption;
    // The time in effect after the conversion is stored in integrationTime1 even when the call
    // fails.
    double t = value;
    const bool converted = ApplyIntegrationTime(&t, 0);
    integrationTime1 = t;
    return converted && !time1Limited;
}

bool CKMDrvDevice::SetParameterInt(int id, int value, int reserved) {
    bool result = CNorvikDevice::SetParameterInt(id, value, reserved);
    // A warning still takes the value over into the block; the call fails all the same.
    if (!result && !HasOnlyWarning()) return false;
    const QuorrelMuxControl& mux = muxControl;
    // When the mux kind is 7 both mux words are 1, and an unconfigured mux gives 0.
    const bool groupedSwitch = mux.GetKind(true) == 7;
    switch (id) {
        case 12:
        case 13: return ApplyLongTimeOption(id, value, reserved) && result;
        case 15: return result && !averagesLimited;
        case 16:
            // Work mode 2 takes the burst count, and the other modes take the averages.
            block.scanCount = static_cast<uint16_t>(workMode == 2 ? burstCount : averages);
            return result && !averagesLimited;
        case 17:
            block.muxModeWord = static_cast<int16_t>(groupedSwitch ? 1 : mux.configured ? mux.mode : 0);
            return result;
        case 18:
        case 19:
            block.muxChannelWord = static_cast<int16_t>(groupedSwitch ? 1 : mux.configured ? mux.activeChannel : 0);
            block.muxValue = static_cast<uint8_t>(mux.readoutsPerScan);
            return result;
        // Id 21 sets the work mode with 0 as the second argument, while 22 keeps the current work
        // mode and passes value as the second.
        case 21: return ApplySensorWorkMode(value, 0) && result;
        case 22: return ApplySensorWorkMode(sensorWorkMode, value) && result;
        case 23: return ConfigureChannelInterrupts(value) && result;
        case 29:
            block.triggerTimeout = static_cast<uint32_t>(triggerTimeout);
            return result;
        case 30:
            block.burstRepeat = static_cast<uint16_t>(subScans);
            return result;
        // Any other id fails, even if the common part accepted it.
        default: return false;
    }
}

// --- Reading the spectra ----------------------------------------------------

bool CKMDrvDevice::ReadSpectra(int light) {
    if (light != 0 && light != 1) return InvalidValue();
    const QuorrelMuxControl& mux = muxControl;
    // Without a configured mux there is nothing to fill, and the call succeeds.
    if (!mux.configured) return true;
    const bool spectrum = light == 1;
    const bool burst = spectrum && workMode == 2;
    const bool multiRow = (block.flags & kFlagMultiRow) != 0;
    const bool demo = spectrum && demoMode;
    // The counts, the layout's sizes and the scan count come back from the
    // driver with the block: they are checked against what the block and the
    // tail hold before a value is taken.
    const int64_t scans = burst ? int64_t{block.burstRepeat} * block.scanCount : 1;
    const int pixels = block.spectrumPixels;
    if (pixels < 1) return SetError(kLevelDevice, kCodeDeviceIo, 0);
    const int stride = mux.channelStride;
    // The offset is 0 where all channels share one start (mux mode 1, or kinds 0, 6, 7, 9 and 10),
    // 0 then 1 for kind 4, and otherwise c itself, with the channels' values interleaved stride +
    // 1 apart.
    const auto channelOffset = [&](int c) -> int64_t {
        if (mux.mode == 1) return 0;
        switch (mux.kind) {
            case 0:
            case 6:
            case 7:
            case 9:
            case 10: return 0;
            case 4: return c > 0 ? 1 : 0;
            default: return c;
        }
    };
    // With edgeChannelsOnly set, only the first and the last channel are read.
    const auto visited = [&](int c) { return !mux.edgeChannelsOnly || c == 0 || c == mux.endChannel - 1; };
    const uint8_t* tail = transferBuffer ? Tail() : nullptr;
    const uint64_t tailBytes = tail ? tailLength : 0;
    // scans must fit the int scanCount used by the loops below.
    if (stride < 0 || scans > INT32_MAX) return SetError(kLevelDevice, kCodeDeviceIo, 0);
    if (!demo && scans > 0) {
        // Capacity is counted in values, not bytes: 16-bit burst counts, 32-bit multi-row values,
        // or otherwise the block's scanData array.
        const uint64_t capacity = burst ? tailBytes / 2 : multiRow ? tailBytes / 4 : kScanDataValues;
        int64_t largestOffset = -1;
        for (int c = std::max(mux.firstChannel, 0); c < mux.endChannel; ++c)
            if (visited(c)) largestOffset = std::max(largestOffset, channelOffset(c));
        // The largest index read is (scans-1)·transferPixels·scanBlockChannels + the largest
        // offset + (pixels-1)·(stride+1); for one scan, offset 1, 100 pixels and stride 1 that is
        // 1 + 99·2 = 199, which must lie below the capacity.
        const uint64_t scanBase = timesSaturated(
            timesSaturated(static_cast<uint64_t>(scans - 1), static_cast<uint64_t>(std::max(transferPixels, 0))),
            static_cast<uint64_t>(std::max(mux.scanBlockChannels, 0)));
        const uint64_t last = plusSaturated(
            plusSaturated(scanBase, static_cast<uint64_t>(std::max<int64_t>(largestOffset, 0))),
            timesSaturated(static_cast<uint64_t>(pixels - 1), static_cast<uint64_t>(stride) + 1));
        // A transfer never carries fewer values than the records take.
        if (largestOffset >= 0 &&
            (last >= capacity || timesSaturated(static_cast<uint64_t>(scans), static_cast<uint64_t>(pixels)) > capacity))
            return SetError(kLevelDevice, kCodeDeviceIo, 0);
    }
    const bool unsignedCounts = HasUnsignedCounts();
    const double offset = unsignedCounts ? kUnsignedOffset : 0.0;
    const int scanCount = static_cast<int>(scans);
    // A burst counts each scan as one average, and other modes report the block's scanCount.
    const int averageNumber = workMode == 2 ? 1 : block.scanCount;

    for (int scan = 1; scan <= scanCount; ++scan) {
        // Each scan's values start transferPixels × scanBlockChannels after the previous scan's,
        // so 1024 × 2 gives 2048 per scan.
        const int64_t base = int64_t{scan - 1} * transferPixels * mux.scanBlockChannels;
        for (int c = mux.firstChannel; c < mux.endChannel; ++c) {
            if (!visited(c)) continue;
            // Records are numbered from 1 and channels from 0.
            QuorrelRawData* record = MappedRecord(c + 1);
            if (!record) return SetError(kLevelNotDone, kCodeNoRecord, 0);
            const int64_t first = base + channelOffset(c);
            // For example, with stride 1 and first 1, pixel 3 is at index 7.
            const auto index = [&](int i) { return static_cast<size_t>(first + int64_t{i} * (stride + 1)); };
            const auto fromTail32 = [&](int i) {
                int32_t v;
                std::memcpy(&v, tail + 4 * index(i), sizeof v);
                return v / 100.0;
            };
            const auto transferred = [&](int i) {
                // The unsigned offset is added after the division into hundredths, while the burst
                // counts below are offset but never divided.
                return (multiRow ? fromTail32(i) : block.scanData[index(i)] / 100.0) + offset;
            };
            const RecordFill fill{.slot = c,
                                  .pixels = pixels,
                                  .fullScale = unsignedCounts ? kFullScaleUnsigned : kFullScaleSigned,
                                  .mirror = true,
                                  .linearize = true,
                                  .linearizeFailureAtLevel4 = true,
                                  .deviceSubtractedDark = false,
                                  .revisionInReadoutOrder = true,
                                  .firstPixelDarkOfFirstScan = true,
                                  .correctDarkRevisionPixels = false};
            if (spectrum) {
                // A changed scan count reallocates the record's entries and fills its time stamps
                // anew.
                if (record->scanEntryCount != scanCount) {
                    if (!SetScanEntryCount(*record, scanCount)) return SetError(kLevelNotDone, kCodeRealloc, 0);
                    FillTimeStamps(c + 1, 0);
                }
                const auto sample = [&](int i) -> double {
                    // Demo data is simulated per pixel, and the capacity check above is skipped
                    // for it.
                    if (demo) return SimulatePixelValue(i);
                    if (burst) {
                        int16_t v;
                        // Burst counts are raw 16-bit values in the tail.
                        std::memcpy(&v, tail + 2 * index(i), sizeof v);
                        return v + offset;
                    }
                    return transferred(i);
                };
                if (!FillSpectrumScan(*record, fill, scan, scanCount, sample)) return false;
            } else if (!FillDarkScan(*record, fill, transferred)) {
                return false;
            }
            // The counts are set after every scan's fill, so the call for the last scan stands.
            SetRecordCounts(*record, spectrum, pixels, scanCount, averageNumber, record->timeBase);
        }
    }
    return true;
}
