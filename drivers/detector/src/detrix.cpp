// The detector head's exports over the line (detrix_line.h) and the codec.
#include "detector/detrix.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "detrix_codec.h"
#include "detrix_line.h"
#include "detrix_state.h"
#include "platform/serial/comm_port.h"
#include "platform/win/crt_rand.h"
#include "platform/win/file_time.h"

namespace detrix {
namespace {

// The one module state that every export reads and writes. No lock guards it, so the exports share
// it as a plain global.
State g_state;

// 115200 baud, 8N1; a read returns 200 ms after the last byte or 350 ms after
// it began (5 ms for each of the 50 bytes asked, + 100).
constexpr win::COMMTIMEOUTS kTimeouts{200, 5, 100, 0, 100};
// The wait after each shutter command before the caller goes on. The tests find exactly 50 ms of
// pauses per shutter command.
constexpr int kShutterSettleMs = 50;

// File time counts 100 ns ticks, so dividing by 10^7 gives whole seconds. Dark stamps and elapsed
// times are kept in these seconds, so 5000 ms later reads as 5.
int64_t secondsNow() { return static_cast<int64_t>(win::FileTimeNow() / 10'000'000u); }

// snprintf keeps at most kTextSize - 1 characters and the zero. A longer text is cut short instead
// of running past the 1000-byte buffers.
void copyText(char* to, const char* from) { std::snprintf(to, kTextSize, "%s", from); }

// The port's line is told about the invalid handle as well, so it never keeps a handle that has
// been closed.
void closePort() {
    State& s = g_state;
    if (s.handle != win::INVALID_HANDLE_VALUE) win::CloseHandle(s.handle);
    s.handle = win::INVALID_HANDLE_VALUE;
    SetPortHandle(s.handle);
}

// The bytes written; -1 off line; -2 write failed (the head goes off line).
int write(const char* command) {
    State& s = g_state;
    if (!s.onLine) return -1;
    // The demo head has no port. The command's length stands for the bytes written, and nothing is
    // recorded as the last command.
    if (s.demo) return static_cast<int>(std::strlen(command));
    const int written = CurrentLine().Send(command);
    if (written < 0) {
        s.lastPortError = static_cast<int>(win::GetLastError());
        // A refused write takes the head off line before returning -2. The next command then gets
        // -1 without touching the port, as the tests' second handshake shows.
        DetrixPutOffLine();
        return -2;
    }
    // Recorded only after a send succeeds, so a failed send leaves the previous command in place.
    copyText(s.lastCommand, command);
    return written;
}

// 1 with the reply in g_state.reply (in demo mode empty, for the caller to
// fill); -1 when none came in time.
int read() {
    State& s = g_state;
    // Cleared first, so a demo call or a missed reply leaves an empty string and not the previous
    // reply for a parser to take as new.
    s.reply[0] = '\0';
    // The demo head returns at once. Each export then writes the reply it wants with demoReply.
    if (s.demo) return 1;
    if (CurrentLine().Receive(s.reply, kReplyTimeoutS) != 1) return -1;
    copyText(s.lastReply, s.reply);
    return 1;
}

void demoReply(const char* text) { std::snprintf(g_state.reply, kReplySize, "%s", text); }

// Both ends are inclusive. With the defaults 3..10, the 0 left by a failed range operation falls
// outside.
bool inAllowedRanges(int range) { return range >= g_state.rangeStart && range <= g_state.rangeEnd; }

}  // namespace

State& ModuleState() { return g_state; }

int GetDemoMode() { return g_state.demo; }

int TestOnLine() { return g_state.onLine ? 1 : -1; }

void CopyLastCommand(char* buffer) { copyText(buffer, g_state.lastCommand); }

void CopyLastReply(char* buffer) { copyText(buffer, g_state.lastReply); }

}  // namespace detrix

using detrix::g_state;

int DetrixInitializeVariables(void) {
    // The open handle and port number survive the reset. onLine, demo mode, the allowed ranges,
    // the thresholds and the dark table all return to their defaults.
    const win::HANDLE handle = g_state.handle;
    const int port = g_state.port;
    g_state = detrix::State{};
    g_state.handle = handle;
    g_state.port = port;
    return 1;
}

int DetrixPutOnLine(int port) {
    detrix::State& s = g_state;
    // A port already open is closed before another is opened. Demo mode opens none and only marks
    // the head on line.
    if (!s.demo) detrix::closePort();
    s.port = port;
    if (s.demo) {
        s.onLine = 1;
        return 1;
    }
    const auto opened = serial::OpenComPort(port, detrix::kTimeouts, [](win::DCB& dcb) {
        dcb.BaudRate = 115200;
        dcb.ByteSize = 8;
        dcb.Parity = win::NOPARITY;
        dcb.StopBits = win::ONESTOPBIT;
    });
    if (opened.step != serial::ComOpenStep::Done) {
        s.lastPortError = static_cast<int>(opened.error);
        s.onLine = 0;
        s.range = 0;
        // The step that failed picks the code: -2 opening, -3 setting time-outs, -4 reading the
        // state, -5 any later step. The system error stays in lastPortError.
        switch (opened.step) {
            case serial::ComOpenStep::Open: return -2;
            case serial::ComOpenStep::Timeouts: return -3;
            case serial::ComOpenStep::GetState: return -4;
            default: return -5;
        }
    }
    s.handle = opened.handle;
    detrix::SetPortHandle(s.handle);
    s.onLine = 1;
    return 1;
}

int DetrixPutOffLine(void) {
    detrix::State& s = g_state;
    s.onLine = 0;
    s.range = 0;
    // In demo mode no handle is closed and 0 is returned. Otherwise the result is CloseHandle's.
    if (s.demo) return 0;
    const int closed = win::CloseHandle(s.handle);
    s.handle = win::INVALID_HANDLE_VALUE;
    detrix::SetPortHandle(s.handle);
    return closed;
}

int DetrixGetOnLine(void) { return g_state.onLine; }

int DetrixSetDemoMode(int on) { return g_state.demo = on; }

int DetrixSetDemoModeConstantReading(int on) { return g_state.constantReading = on; }

int DetrixHandshake(void) {
    // Write codes pass through unchanged: -1 off line, -2 write refused.
    if (const int w = detrix::write(detrix::kHandshake); w < 0) return w;
    if (detrix::read() != 1) return -3;
    // The demo head is answered without any reply text.
    if (g_state.demo) return 1;
    return detrix::HoldsOk(g_state.reply) ? 1 : -4;
}

int DetrixSetRange(int range) {
    detrix::State& s = g_state;
    // Cleared before anything else, so every failure, including the -2 for a range outside the
    // allowed ones, leaves 0.
    s.range = 0;
    if (!detrix::inAllowedRanges(range)) return -2;
    // Unlike the handshake, a refused write is reported here as -3.
    if (const int w = detrix::write(detrix::SetRangeCommand(range).c_str()); w < 0) return w == -1 ? -1 : -3;
    if (detrix::read() != 1) return -4;
    // The demo head always acknowledges.
    if (s.demo) detrix::demoReply("Ok");
    if (!detrix::HoldsOk(s.reply)) return -5;
    s.range = range;
    return 1;
}

int DetrixGetRange(void) {
    detrix::State& s = g_state;
    // The range held before clearing is kept so the demo head can answer with it.
    const int range = s.range;
    s.range = 0;
    if (const int w = detrix::write(detrix::kAskRange); w < 0) return w == -1 ? -1 : -3;
    if (detrix::read() != 1) return -4;
    if (s.demo) detrix::demoReply(std::to_string(range).c_str());
    const auto value = detrix::RangeFromReply(s.reply);
    // A reply without a leading number leaves the range 0. A number outside the allowed ranges,
    // such as 57, is stored and returned, and only corrected readings refuse it later.
    if (!value) return -4;
    s.range = *value;
    return s.range;
}

int DetrixSetShutter(int open) {
    detrix::State& s = g_state;
    // Recorded before sending, so the demo head's shutter query answers with it. The reply is
    // awaited but its content is never examined.
    s.shutter = open;
    if (const int w = detrix::write(open ? detrix::kShutterOpen : detrix::kShutterClose); w < 0) return w;
    if (detrix::read() != 1) return -3;
    detrix::Delay(detrix::kShutterSettleMs);
    return 1;
}

int DetrixGetShutter(void) {
    detrix::State& s = g_state;
    if (const int w = detrix::write(detrix::kAskShutter); w < 0) return w;
    if (detrix::read() != 1) return -3;
    if (s.demo) detrix::demoReply(s.shutter ? "Open\r\n" : "Closed\r\n");
    const auto state = detrix::ShutterFromReply(s.reply);
    // An unrecognised reply records the shutter as closed but still returns -4.
    s.shutter = state.value_or(0);
    return state ? *state : -4;
}

int DetrixReadADC(int* counts, int shutterMode) {
    detrix::State& s = g_state;
    *counts = 0;
    // Mode 0 closes the shutter and modes 1 and 2 open it. Mode 3 sends no shutter command.
    if (shutterMode != 3 && DetrixSetShutter(shutterMode != 0) != 1) return -2;
    if (const int w = detrix::write(detrix::kConvert); w < 0) return w == -1 ? -1 : -3;
    if (detrix::read() != 1) return -4;
    if (s.demo) {
        // Reads back the recorded shutter state, since the demo voltage depends on it.
        DetrixGetShutter();
        double volts = detrix::DemoVolts(s.range, s.shutter == 1);
        // Scales the voltage by a factor between 0 and 1. For example, 0.005 V at rand() =
        // kRandMax stays 0.005 V.
        if (!s.constantReading) volts *= win::rand() / static_cast<double>(win::kRandMax);
        detrix::demoReply(detrix::DemoConverterReply(volts).c_str());
    }
    // A demo reply is decoded like a real one. At range 10 with the shutter closed, 0.0013 V gives
    // 1090 counts.
    const auto value = detrix::CountsFromReply(s.reply);
    if (!value) return -4;
    *counts = *value;
    // In mode 1 the counts are already written when the close fails, yet the call returns -5.
    if (shutterMode == 1 && DetrixSetShutter(0) != 1) return -5;
    return 1;
}

int DetrixReadADCStats(int n, int gain, int dark, int shutterMode, float* mean, float* sd, float* max, float* min) {
    detrix::State& s = g_state;
    if (!s.onLine) return -1;
    // A range outside the allowed ones has no dark entry and no trusted gain.
    if ((gain == 1 || dark == 1) && !detrix::inAllowedRanges(s.range)) return -6;
    // n = 0 reads once and n = 25 reads ten times, so values[10] always has room.
    n = std::clamp(n, 1, 10);
    float values[10];
    for (int i = 0; i < n; ++i) {
        int c = 0;
        if (const int rc = DetrixReadADC(&c, shutterMode); rc != 1) return rc;
        // The dark entry is truncated to int before subtracting, so 500.5 takes away 500.
        if (dark == 1 && s.range >= s.rangeStart) c -= static_cast<int>(s.dark[s.range - s.rangeStart]);
        values[i] = gain == 1 ? DetrixGetGainCorrection(s.range) * static_cast<float>(c) : static_cast<float>(c);
    }
    // A failing reading returns earlier with its own code, so min, max and the sums only ever see
    // n filled values.
    float sum = 0, high = values[0], low = values[0];
    for (int i = 0; i < n; ++i) {
        sum += values[i];
        high = std::max(high, values[i]);
        low = std::min(low, values[i]);
    }
    const float average = sum / static_cast<float>(n);
    float squares = 0;
    // The spread divides by n - 1. For 1000, 2000 and 6000 the mean is 3000 and sd is sqrt(7e6).
    // With one reading sd is 0.
    for (int i = 0; i < n; ++i) squares += (values[i] - average) * (values[i] - average);
    *mean = average;
    *sd = n > 1 ? std::sqrt(squares / static_cast<float>(n - 1)) : 0.0f;
    *max = high;
    *min = low;
    return 1;
}

int DetrixDarkCurrent(int range, int n) {
    detrix::State& s = g_state;
    if (!s.onLine) {
        s.range = 0;
        return -1;
    }
    // SetRange refuses ranges outside the allowed ones with -2. This keeps range - rangeStart
    // inside the dark table below.
    if (DetrixSetRange(range) != 1) return -2;
    float mean, sd, max, min;
    if (DetrixReadADCStats(n, 0, 0, 0, &mean, &sd, &max, &min) != 1) return -3;
    // The reading is taken with the shutter closed and uncorrected. A single range does not touch
    // darkStamp.
    s.dark[range - s.rangeStart] = mean;
    return 1;
}

int DetrixAccumulateDarkCurrent(int n) {
    detrix::State& s = g_state;
    if (!s.onLine) {
        s.range = 0;
        return -1;
    }
    // Cleared first, so a failed pass leaves zeros for every range it did not reach.
    DetrixClearDarkCurrent();
    for (int r = s.rangeStart; r <= s.rangeEnd; ++r) {
        const int rc = DetrixDarkCurrent(r, n);
        // A refused write takes the head off line mid-pass. That case returns -1, not the step's
        // code.
        if (!s.onLine) {
            s.range = 0;
            return -1;
        }
        if (rc != 1) return rc;
    }
    // Stamped only after every allowed range succeeded.
    s.darkStamp = detrix::secondsNow();
    return 1;
}

int DetrixClearDarkCurrent(void) {
    std::fill(std::begin(g_state.dark), std::end(g_state.dark), 0.0f);
    return 1;
}

int DetrixGetStoredDarkCurrent(int* start, int* end, float values[]) {
    const detrix::State& s = g_state;
    *start = s.rangeStart;
    *end = s.rangeEnd;
    // The output is indexed by range number, so entries below rangeStart are left as the caller
    // had them.
    for (int r = s.rangeStart; r <= s.rangeEnd; ++r) values[r] = s.dark[r - s.rangeStart];
    return 1;
}

double DetrixDarkCurrentElapsedTime(void) { return static_cast<double>(detrix::secondsNow() - g_state.darkStamp); }

int DetrixAutoRange(int n) {
    detrix::State& s = g_state;
    if (!s.onLine) {
        s.range = 0;
        return -1;
    }
    // The demo head keeps its range and takes no measurement.
    if (s.demo) return s.range;
    float m, sd, max, min;
    // Mode 2 opens the shutter and leaves it open, and no dark or gain correction is applied.
    const auto measure = [&] { return DetrixReadADCStats(n, 0, 0, 2, &m, &sd, &max, &min) == 1; };
    const auto within = [&] { return m > s.lowerThreshold && m < s.upperThreshold; };
    if (!measure()) return -2;
    // Within means strictly between the thresholds.
    if (within()) return s.range;
    // Too strong at the lowest allowed range: there is nothing lower to try, so the range stays.
    if (s.range == s.rangeStart && m > s.upperThreshold) return s.range;
    for (int changes = 1;; ++changes) {
        // Too strong lowers the range by one, too weak raises it. Going below rangeStart or above
        // rangeEnd gives -6.
        const int candidate = m > s.upperThreshold ? s.range - 1 : s.range + 1;
        if (!detrix::inAllowedRanges(candidate)) return -6;
        if (DetrixSetRange(candidate) != 1) return -3;
        if (!measure()) return -4;
        // At the highest range, a mean below the upper threshold is accepted even when it is still
        // under the lower one.
        if (s.range == s.rangeEnd && m < s.upperThreshold) break;
        // The limit is checked after measuring, so the 21st change is made and measured before -5.
        if (changes > detrix::kMaxRangeChanges) return -5;
        if (within()) break;
    }
    return s.range;
}

int DetrixSetMinMaxAllowedRange(int start, int end) {
    // The span may hold at most kDarkEntries ranges, so 0..9 is kept and 0..10 is not. A refused
    // pair leaves the old limits.
    if (start >= 0 && start <= end && end < start + detrix::kDarkEntries) {
        g_state.rangeStart = start;
        g_state.rangeEnd = end;
    }
    return end;
}

int DetrixSetAutoRangeThresholdUpper(int counts) { return g_state.upperThreshold = counts; }

int DetrixSetAutoRangeThresholdLower(int counts) { return g_state.lowerThreshold = counts; }

int DetrixGetADCInfo(float* minV, float* maxV, int* bits, int* offset, float* voltsPerCount, int* minCount,
                     int* maxCount) {
    *minV = detrix::kAdcMinVolts;
    *maxV = detrix::kAdcMaxVolts;
    *bits = detrix::kAdcBits;
    *offset = detrix::kAdcOffset;
    *voltsPerCount = static_cast<float>(detrix::kVoltsPerCount);
    *minCount = detrix::kAdcMinCount;
    *maxCount = detrix::kAdcMaxCount;
    return 1;
}

int DetrixGetADCOffset(void) { return detrix::kAdcOffset; }

// 10^-range. Range 5 gives 1e-5, and range 0 gives 1.
float DetrixGetGainCorrection(int range) { return static_cast<float>(std::pow(10.0, -range)); }

int DetrixStopMeasurement(void) { return win::rand(); }
