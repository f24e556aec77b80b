// What the common device logic takes from the electronics' configuration: the
// multiplexer parameters and the channels an acquisition fills, the channel
// fields of a mapped record, the readout inputs of the integration-time
// conversion and the revision pixels.
#include "error_codes.h"
#include "norvik_device.h"

using namespace quorrel;

// Without a configured multiplexer control record: mode 17 is ignored, 18 and
// 19 are refused, and an acquisition fills every mapped channel in one pass.
bool CNorvikDevice::SetMuxParameter(int id, int) {
    if (id == 17) return true;
    return SetError(kLevelNotDone, kCodeInvalidParameter, kInfoMuxChannelOutOfRange);
}

int CNorvikDevice::GetMuxParameter(int id) {
    switch (id) {
        case 18: return -1;
        case 20: return 1;
        default: return 0;
    }
}

void CNorvikDevice::ResetFilledRecordStatistics() { ResetRecordStatistics(0); }

int CNorvikDevice::TransferChannelFactor() { return 1; }

void CNorvikDevice::MarkFilledChannels(bool (&marked)[kChannelCount], int) {
    for (bool& m : marked) m = false;
}

bool CNorvikDevice::IsConcurrentAcquisitionAllowed() { return true; }

// Without a configuration record the channel fields stay unset (-1).
void CNorvikDevice::TakeChannelFields(int, QuorrelRawData&) {}

bool CNorvikDevice::ApplyIntegrationTime(double* time, int which) {
    int countMax = 0, countMin = 0;
    if (!GetIntegrationCounterMax(&countMax) || !GetIntegrationCounterMin(&countMin)) return false;
    (void)time;
    (void)which;
    return SetError(kLevelIgnored, kCodeInvalidParameter, kInfoInvalidSensorType);
}

bool CNorvikDevice::HasUnsignedCounts() { return false; }

int CNorvikDevice::HWConfig_GetSensorTechnology() { return 0; }

bool CNorvikDevice::IsChannelReversed(int) { return false; }

bool CNorvikDevice::IsRevisionPixel(int, bool) { return false; }

bool CNorvikDevice::CorrectRevisionPixel(int, int, int, int) { return false; }
