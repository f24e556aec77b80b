#pragma once
// The module state of the detector head's driver, and its helpers that are not
// exported.
#include <cstdint>

#include "detrix_codec.h"
#include "platform/serial/comm.h"

namespace detrix {

constexpr int kDarkEntries = 10;
constexpr int kUpperThreshold = kAdcOffset + 7000000;  // above it the range is lowered
constexpr int kLowerThreshold = kAdcOffset + 600000;   // below it the range is raised
constexpr int kMaxRangeChanges = 20;
constexpr size_t kTextSize = 1000;

struct State {
    int onLine = 0;
    int demo = 0;
    int constantReading = 0;
    int port = 0;
    win::HANDLE handle = win::INVALID_HANDLE_VALUE;
    int lastPortError = 0;
    char lastCommand[kTextSize] = {};
    char lastReply[kTextSize] = {};
    char reply[kReplySize] = {};
    // 0 after a failed range operation or off line.
    int range = 0;
    int rangeStart = 3;
    int rangeEnd = 10;
    int shutter = 0;
    // Entry range - rangeStart.
    float dark[kDarkEntries] = {};
    // Seconds of the time of day when the last full dark accumulation ended.
    int64_t darkStamp = 0;
    int upperThreshold = kUpperThreshold;
    int lowerThreshold = kLowerThreshold;
};

State& ModuleState();

int GetDemoMode();
// 1 on line, -1 off line.
int TestOnLine();
// At most 999 characters and the zero.
void CopyLastCommand(char* buffer);
void CopyLastReply(char* buffer);

}  // namespace detrix
