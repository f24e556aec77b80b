// What the common device logic takes from the electronics' configuration: the
// multiplexer parameters and the channels an acquisition fills, the channel
// fields of a mapped record, the readout inputs of the integration-time
// conversion and the revision pixels.
#include "error_codes.h"
#include "norvik_device.h"
#include "raw_data.h"
#include "sensor_table.h"

using namespace quorrel;

namespace {

// Kinds whose channels are switched one per acquisition.
bool isSwitchedKind(int kind) { return kind == 6 || kind == 7 || kind == 9 || kind == 10; }

// A revision pixel of 4095 and above marks a free slot, and the slots after it are not read.
constexpr uint16_t kFirstFreeRevisionPixel = 4095;

}  // namespace

// id 17 sets the mode, to 1 or 2 only; id 18 sets the number of channels used; any other id sets
// the active channel, which may not exceed the channels used.
bool CNorvikDevice::SetMuxParameter(int id, int value) {
    QuorrelMuxControl& mux = muxControl;
    if (id == 17) {
        // Other modes, or no multiplexer, are passed over without an error.
        if (!mux.configured || (value != 1 && value != 2)) return true;
        mux.mode = value;
    } else if (id == 18) {
        if (!mux.configured || value < 1 || value > mux.channelCount)
            return SetError(kLevelNotDone, kCodeInvalidParameter, kInfoMuxChannelOutOfRange);
        // A change of channels used recomputes the multiplexer and returns without converting the
        // integration times.
        mux.channelsUsed = value;
        mux.Recompute();
        return true;
    } else {
        if (!mux.configured || value < 1 || value > mux.channelsUsed)
            return SetError(kLevelNotDone, kCodeInvalidParameter, kInfoMuxChannelOutOfRange);
        mux.activeChannel = value;
    }
    // Only mode and active-channel changes get this far.
    mux.Recompute();
    // The readouts per scan changed with the channels: both times are converted again.
    if (!ApplyIntegrationTime(nullptr, 1) || !ApplyIntegrationTime(nullptr, 0)) return false;
    // Fails when a converted time had to be limited; the second time counts only in sensor work
    // mode 1.
    return !time1Limited && !(time2Limited && sensorWorkMode == 1);
}

// Without a multiplexer the mode and active channel read 0 and the channels used read -1; any
// other id gives the sequence count.
int CNorvikDevice::GetMuxParameter(int id) {
    const QuorrelMuxControl& mux = muxControl;
    switch (id) {
        case 17: return mux.configured ? mux.mode : 0;
        case 18: return mux.configured ? mux.channelsUsed : -1;
        case 19: return mux.configured ? mux.activeChannel : 0;
        default: return mux.GetSequenceCount();
    }
}

// Resets the statistics of the records the acquisition fills, following the kind and mode cases of
// MarkFilledChannels; without a multiplexer every mapped record is reset.
void CNorvikDevice::ResetFilledRecordStatistics() {
    const QuorrelMuxControl& mux = muxControl;
    if (!mux.configured) {
        ResetRecordStatistics(0);
        return;
    }
    const int n = mux.activeChannel;
    const auto upTo = [this](int last) {
        for (int c = 1; c <= last; ++c) ResetRecordStatistics(c);
    };
    // Kind 4 fills channel 1 in mode 2 as well as the active channel.
    if (mux.kind == 4) {
        if (mux.mode == 2) ResetRecordStatistics(1);
        ResetRecordStatistics(n);
    } else if (isSwitchedKind(mux.kind)) {
        // The channel the multiplexer was switched to for this acquisition.
        const int current = mux.selectedChannel;
        // In mode 2, the first switched channel resets every channel up to the active one at once.
        if (current == 1 && mux.mode == 2)
            upTo(n);
        else
            ResetRecordStatistics(current);
    } else if (mux.mode == 2) {
        upTo(n);
    } else {
        ResetRecordStatistics(n);
    }
}

// Returns 1 unless the multiplexer is configured in mode 2, where kind 4 gives 2 and kind 5 gives
// the active channel number.
int CNorvikDevice::TransferChannelFactor() {
    const QuorrelMuxControl& mux = muxControl;
    if (!mux.configured || mux.mode != 2) return 1;
    if (mux.kind == 4) return 2;
    if (mux.kind == 5) return mux.activeChannel;
    return 1;
}

// All entries start false and stay so without a multiplexer, or for kind 0 in mode 2; mark drops
// channels outside 1 to kChannelCount.
void CNorvikDevice::MarkFilledChannels(bool (&marked)[kChannelCount], int sequenceIndex) {
    for (bool& m : marked) m = false;
    const auto mark = [&](int channel) {
        if (channel >= 1 && channel <= kChannelCount) marked[channel - 1] = true;
    };
    const QuorrelMuxControl& mux = muxControl;
    if (!mux.configured) return;
    if (mux.mode == 1) {
        mark(mux.activeChannel);
    } else if (mux.mode == 2) {
        if (mux.kind == 4) {
            mark(1);
            mark(mux.activeChannel);
        } else if (isSwitchedKind(mux.kind)) {
            // A nonzero index marks the single channel index plus 1, if not past selectedChannel:
            // index 2 with selectedChannel 4 marks channel 3. Index 0 marks 1 to selectedChannel.
            if (sequenceIndex != 0) {
                if (sequenceIndex + 1 <= mux.selectedChannel) mark(sequenceIndex + 1);
            } else {
                for (int c = 1; c <= mux.selectedChannel; ++c) mark(c);
            }
        } else if (mux.kind != 0) {
            for (int c = 1; c <= mux.activeChannel; ++c) mark(c);
        }
    }
}

// Only kind 7 with model 5 rules out concurrent acquisition.
bool CNorvikDevice::IsConcurrentAcquisitionAllowed() { return !(muxControl.kind == 7 && muxControl.model == 5); }

// index is 0-based and is not range-checked here.
void CNorvikDevice::TakeChannelFields(int index, QuorrelRawData& record) {
    record.channelSensorCode = configuration.sensorCode[index];
    record.channelPixelCount = configuration.pixelCount[index];
    record.channelRows = configuration.rows[index];
    record.channelSensorWord4 = configuration.sensorWord4[index];
}

// Converts integration time which through ConvertTime from channel 0's sensor and the clock and
// readout settings. Readout class 0 means the sensor is described by a loaded file, which must be
// present.
bool CNorvikDevice::ApplyIntegrationTime(double* time, int which) {
    const int code = configuration.sensorCode[0];
    const SensorTableEntry* entry = FindSensorEntry(code);
    if (!entry) return SetError(kLevelIgnored, kCodeInvalidParameter, kInfoInvalidSensorType);
    ReadoutInputs in{};
    in.readoutClass = ReadoutClass(*entry);
    if (in.readoutClass == 0) {
        if (code != kSensorFromFile || !sensorDescriptionLoaded) return SetError(kLevelNotDone, kCodeSensorFile, 0);
        in.readoutClass = sensorTechnology;
        in.fromFile = true;
        for (int i = 0; i < kSensorParameterCount; ++i) in.fileParameters[i] = sensorParameters[i];
    }
    in.sensorCode = code;
    in.sensorWord3 = entry->word3;
    in.pixelCount = configuration.pixelCount[0];
    in.rows = configuration.rows[0];
    in.sensorWord4 = configuration.sensorWord4[0];
    in.baseClock = baseClock;
    in.clockDivider = clockDivider;
    in.pixelClock = static_cast<int32_t>(pixelClock);
    in.readoutPixels = readoutPixels;
    // Taken from the multiplexer, so its channel settings change the conversion.
    in.readoutsPerScan = muxControl.readoutsPerScan;
    return ConvertTime(time, which, in);
}

bool CNorvikDevice::HasUnsignedCounts() { return frontEndType == 9 || frontEndType == 11; }

// 0 until a sensor description is loaded.
int CNorvikDevice::HWConfig_GetSensorTechnology() { return sensorDescriptionLoaded ? sensorTechnology : 0; }

// Reversed when the channel's sensor entry has bit 0x8000 in word3, or when sensorReversed is set
// for the device; indices out of range are never reversed.
bool CNorvikDevice::IsChannelReversed(int index) {
    if (index < 0 || index >= kChannelCount) return false;
    const SensorTableEntry* entry = FindSensorEntry(configuration.sensorCode[index]);
    return (entry && (entry->word3 & 0x8000)) || sensorReversed;
}

// Stored revision pixels are counted against channel 0. An index is flipped when mirrored differs
// from channel 0's reversal: with 1024 pixels, stored 10 becomes 1013.
bool CNorvikDevice::IsRevisionPixel(int pixel, bool mirrored) {
    const int count = configuration.pixelCount[0];
    if (!HasRevisionPixels(0) || !revisionEnabled || pixel < 0 || pixel >= count) return false;
    const bool mirror = mirrored != IsChannelReversed(0);
    for (uint16_t stored : revisionPixels) {
        if (stored >= kFirstFreeRevisionPixel) break;
        if ((mirror ? count - 1 - stored : stored) == pixel) return true;
    }
    return false;
}

// Mode 0 only checks that the pixel lies inside the mapped record's raw data. Mode 1 also replaces
// it, locating revision pixels as mirrored. Other modes return false.
bool CNorvikDevice::CorrectRevisionPixel(int index, int first, int pixel, int mode) {
    if (!HasRevisionPixels(0) || index < 0 || index >= kChannelCount || !mappedRecords[index]) return false;
    QuorrelRawData& record = *mappedRecords[index];
    const int count = record.channelPixelCount;
    if (pixel < 0 || pixel >= count || first < 0 || first + pixel >= record.rawData.count) return false;
    if (mode == 0) return true;
    if (mode != 1) return false;
    ReplaceRevisionPixel(record.rawData, first, count, pixel, [this](int p) { return IsRevisionPixel(p, true); });
    return true;
}
