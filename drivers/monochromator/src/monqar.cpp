// The monochromator's exports over the line (monqar_line.h) and the codec.
#include "monochromator/monqar.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "monqar_codec.h"
#include "monqar_line.h"
#include "monqar_state.h"
#include "platform/win/time.h"

namespace monqar {
namespace {

// Port handle, number and on-line flag shared by every export; a failed write or read resets it
// through closePort.
PortRecord g_port;
// Settings as last sent or read back; the Get exports other than MonqarGetSystemType answer from
// here without asking the instrument.
Mirror g_mirror;

// Every command waits this long before it goes out, so each send costs at least 150 ms.
constexpr uint32_t kPauseBeforeCommandMs = 150;
// MonqarSystemParameters2 waits this long between sending @PM and reading, on top of the pause
// before the command.
constexpr uint32_t kParametersSettleMs = 1100;
constexpr size_t kSettingsBuffer = 800;

// Channel index into the per-channel mirror entries; other values are refused or replaced by
// channel 0.
bool validChannel(int channel) { return channel == 0 || channel == 1; }

// Pending input and output are purged before closing, and the invalid handle goes to the line as
// well, so sends and reads that are not forced return at once.
void closePort() {
    PortRecord& p = g_port;
    if (p.handle != win::INVALID_HANDLE_VALUE) {
        win::PurgeComm(p.handle, win::PURGE_TXABORT | win::PURGE_RXABORT | win::PURGE_TXCLEAR | win::PURGE_RXCLEAR);
        win::CloseHandle(p.handle);
    }
    p.handle = win::INVALID_HANDLE_VALUE;
    p.onLine = 0;
    SetPortHandle(p.handle);
}

// forced lets MonqarReset write while the on-line flag is clear; a failed write closes the port,
// so one failure leaves the driver off line until the port is opened again.
bool send(const std::string& command, bool forced = false) {
    if (!g_port.onLine && !forced) return false;
    win::Sleep(kPauseBeforeCommandMs);
    if (CurrentLine().Send(command.c_str())) return true;
    closePort();
    return false;
}

// The collector's result (>= 0), kTimedOut, or 0 off line or for a failed read.
int read(char* buffer, ReadSpec spec, bool forced = false) {
    // Cleared first so an off-line call leaves an empty string.
    buffer[0] = '\0';
    if (!g_port.onLine && !forced) return 0;
    const int r = CurrentLine().Receive(buffer, spec);
    if (r == kReadFailed) {
        closePort();
        return 0;
    }
    return r;
}

// A command and its reply into a buffer of spec.n + 1 characters: the
// collector's result, -1 for no reply.
int askCounted(const std::string& command, char* buffer, ReadSpec spec) {
    buffer[0] = '\0';
    if (!send(command)) return -1;
    const int r = read(buffer, spec);
    // A read that closed the port returns 0, so the on-line flag is checked as well; only a
    // non-negative result on an open port counts as a reply.
    return g_port.onLine && r >= 0 ? r : -1;
}

bool ask(const std::string& command, char* buffer, ReadSpec spec) { return askCounted(command, buffer, spec) >= 0; }

std::string askText(const std::string& command, ReadSpec spec) {
    // The string starts as spec.n + 1 NULs to serve as the collector's buffer, and the resize
    // drops the unused tail; an empty result means no reply.
    std::string reply(static_cast<size_t>(spec.n) + 1, '\0');
    if (!ask(command, reply.data(), spec)) return std::string();
    reply.resize(std::strlen(reply.c_str()));
    return reply;
}

char* copyForCaller(const std::string& text) {
    // The caller frees the copy with free(); a failed malloc gives NULL, which the exports pass
    // on.
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// Type and limits change together, so withinLimits checks against the type last set or read.
void setType(int type) {
    g_mirror.systemType = type;
    g_mirror.limits = LimitsOfType(type);
}

// Inclusive at both ends: with type 2 (190..800 nm), 190 and 800 pass and 800.5 fails.
bool withinLimits(double nm) { return nm >= g_mirror.limits.min && nm <= g_mirror.limits.max; }

// The present channel's averaging count, using channel 0 when the mirrored channel is out of
// range; it sizes the @RD and @RV 1 reads.
int presentAverages() { return g_mirror.averages[validChannel(g_mirror.channel) ? g_mirror.channel : 0]; }

// One "@RD" and its reply's number.
std::optional<int> readOnce(char* reply) {
    if (!ask("@RD\r", reply, AveragedRead(presentAverages()))) return std::nullopt;
    return TruncatedValue(reply);
}

}  // namespace

// Give code outside this file the same port record and mirror.
PortRecord& Port() { return g_port; }
Mirror& Instrument() { return g_mirror; }

}  // namespace monqar

using monqar::g_mirror;
using monqar::g_port;

// Any open port is closed first, so a second call moves to the new port; if opening fails the
// driver stays off line with no handle.
int MonqarEstablishComm(int port) {
    if (port < 1 || port > 99) return 0;
    monqar::closePort();
    const win::HANDLE h = monqar::OpenPort(port);
    if (h == win::INVALID_HANDLE_VALUE) return 0;
    g_port.number = port;
    g_port.handle = h;
    g_port.onLine = 1;
    monqar::SetPortHandle(h);
    return 1;
}

// 1 only when a handle was open, so a second close gives 0.
int MonqarCloseComm(void) {
    const bool open = g_port.handle != win::INVALID_HANDLE_VALUE;
    monqar::closePort();
    return open ? 1 : 0;
}

int MonqarReset(void) {
    char reply[monqar::kResetRead.n + 1];
    // Sent and read with force so the reset goes out even while the on-line flag is clear.
    if (!monqar::send("@RS\r", true)) return 0;
    // A failed read closes the port yet returns 0, so the handle is checked as well as the result.
    if (monqar::read(reply, monqar::kResetRead, true) < 0 || g_port.handle == win::INVALID_HANDLE_VALUE) return 0;
    if (!std::strstr(reply, "HELLO")) return 0;
    g_port.onLine = 1;
    return 1;
}

int MonqarDLLExist(void) { return 1; }

int MonqarSetSystemType(int type) {
    // Only types 1, 2, 5 and 8 are sent, and the mirror changes only when the reply contains @SY.
    if (!monqar::IsSystemType(type)) return 0;
    char reply[monqar::kSystemTypeRead.n + 1];
    if (!monqar::ask(monqar::SystemTypeCommand(type), reply, monqar::kSystemTypeRead)) return 0;
    if (!std::strstr(reply, "@SY")) return 0;
    monqar::setType(type);
    return 1;
}

// -1 off line or without a reply; 0 for a reply lacking @SY, or for one naming no known type,
// which also stores type 0 with limits 0..0.
int MonqarGetSystemType(void) {
    if (!g_port.onLine) return -1;
    char reply[monqar::kSystemTypeRead.n + 1];
    if (!monqar::ask("@SY\r", reply, monqar::kSystemTypeRead)) return -1;
    const auto type = monqar::SystemTypeFromReply(reply);
    if (!type) return 0;
    monqar::setType(*type);
    return *type;
}

int MonqarSetWavelength(float nm) {
    // Refused outside the present type's limits; the mirror changes once the move command is
    // written, with no reply read.
    if (!monqar::withinLimits(nm) || !monqar::send(monqar::MoveCommand(nm))) return 0;
    g_mirror.wavelength = nm;
    return 1;
}

// The wavelength last set or taken from MonqarGetSettings, not a query.
float MonqarGetWavelength(void) { return g_port.onLine ? g_mirror.wavelength : -1.0f; }

int MonqarWavelengthToggle(int nm) {
    if (!monqar::withinLimits(nm) || !monqar::send(monqar::SecondWavelengthCommand(nm))) return 0;
    g_mirror.secondWavelength = nm;
    return 1;
}

int MonqarOpenShutter(void) {
    if (!monqar::send("@OS\r")) return 0;
    g_mirror.shutter = 1;
    return 1;
}

int MonqarCloseShutter(void) {
    if (!monqar::send("@CS\r")) return 0;
    g_mirror.shutter = 0;
    return 1;
}

int MonqarRefLampOn(void) {
    if (!monqar::send("@ON\r")) return 0;
    // Switching on marks only the present channel, while switching off clears both channels.
    if (monqar::validChannel(g_mirror.channel)) g_mirror.refLamp[g_mirror.channel] = 1;
    return 1;
}

int MonqarRefLampOff(void) {
    if (!monqar::send("@OF\r")) return 0;
    g_mirror.refLamp[0] = g_mirror.refLamp[1] = 0;
    return 1;
}

int MonqarGetRefLamp(int channel) {
    if (!g_port.onLine || !monqar::validChannel(channel)) return -1;
    return g_mirror.refLamp[channel];
}

int MonqarSetDetector(int a, int channel) {
    // Both arguments must be 0 or 1; the second becomes the present channel that the later
    // per-channel setters use.
    if (!monqar::validChannel(a) || !monqar::validChannel(channel)) return 0;
    if (!monqar::send(monqar::DetectorCommand(a, channel))) return 0;
    g_mirror.channel = channel;
    return 1;
}

int MonqarSetHighVoltage(int volts, int check) {
    // Requests outside 300..1600 send 300: 2000 sends @HV 300 and returns 300, while the mirror
    // keeps its old voltage.
    const int sent = monqar::HighVoltageSent(volts);
    if (!monqar::send(monqar::HighVoltageCommand(volts))) return 0;
    const int ch = monqar::validChannel(g_mirror.channel) ? g_mirror.channel : 0;
    if (check) {
        // The check reading waits as for one average.
        const int averages = g_mirror.averages[ch];
        // With one average the read uses the default spec; the saved count is restored before the
        // result is checked, so a failed reading leaves it unchanged.
        g_mirror.averages[ch] = 1;
        const int reading = MonqarReadDetector();
        g_mirror.averages[ch] = averages;
        if (reading == monqar::kReadingFailed) return 0;
    }
    if (volts >= 300 && volts <= 1600) g_mirror.highVoltage[ch] = volts;
    return sent;
}

int MonqarGetHighVoltage(int channel) {
    if (!g_port.onLine || !monqar::validChannel(channel)) return 0;
    return g_mirror.highVoltage[channel];
}

int MonqarReadHighVoltage(void) {
    char reply[monqar::kHighVoltageRead.n + 1];
    if (!monqar::ask("@RV\r", reply, monqar::kHighVoltageRead)) return -1;
    // A reply of -850 gives 850; values outside 300..1600 are returned but not mirrored.
    const auto value = monqar::NegatedValue(reply);
    if (!value) return -1;
    if (*value >= 300 && *value <= 1600 && monqar::validChannel(g_mirror.channel))
        g_mirror.highVoltage[g_mirror.channel] = *value;
    return *value;
}

int MonqarSetAverages(int n) {
    const int ch = monqar::validChannel(g_mirror.channel) ? g_mirror.channel : 0;
    // The present channel's speed goes along as F, M or S; n outside 1..255 sends 1 but is
    // returned as given, and only 1..255 is mirrored.
    if (!monqar::send(monqar::AveragesCommand(n, g_mirror.timeConstSpeed[ch]))) return 0;
    if (n >= 1 && n <= 255) g_mirror.averages[ch] = n;
    return n;
}

int MonqarGetAverages(int channel) {
    if (!g_port.onLine || !monqar::validChannel(channel)) return 0;
    return g_mirror.averages[channel];
}

int MonqarSetTimeConstSpeed(int channel, int speed) {
    // Only the mirror changes; the speed reaches the instrument with the next MonqarSetAverages.
    if (!monqar::validChannel(channel) || speed < 0 || speed > 2) return 0;
    g_mirror.timeConstSpeed[channel] = speed;
    return 1;
}

int MonqarGetTimeConstSpeed(int channel) {
    if (!g_port.onLine || !monqar::validChannel(channel)) return -1;
    return g_mirror.timeConstSpeed[channel];
}

int MonqarSetDAC(int mode, int value) {
    if (!monqar::validChannel(mode) || value < 0 || value > 4095) return 0;
    // Mode 1 sends @NS first; mode 0 stores the value read back by @RV 1 instead of the one
    // requested.
    if (mode == 1 && !monqar::send("@NS\r")) return 0;
    if (!monqar::send(monqar::DacCommand(value))) return 0;
    if (mode == 0) {
        value = MonqarReadHVDAC();
        if (value == -1) return 0;
    }
    const int ch = monqar::validChannel(g_mirror.channel) ? g_mirror.channel : 0;
    g_mirror.dacMode[ch] = mode;
    g_mirror.dacValue[ch] = value;
    return 1;
}

int MonqarGetDAC(int channel) {
    // 4096 lies outside 0..4095 and marks an off-line or bad-channel call; mode 1 values come back
    // negated, so 100 reads as -100.
    if (!g_port.onLine || !monqar::validChannel(channel)) return 4096;
    return g_mirror.dacMode[channel] == 1 ? -g_mirror.dacValue[channel] : g_mirror.dacValue[channel];
}

int MonqarReadHVDAC(void) {
    char reply[21];
    if (!monqar::ask("@RV 1\r", reply, monqar::AveragedRead(monqar::presentAverages()))) return -1;
    // Negated like the voltage reply; only 0..4095 is mirrored for the present channel.
    const auto value = monqar::NegatedValue(reply);
    if (!value) return -1;
    if (*value >= 0 && *value <= 4095 && monqar::validChannel(g_mirror.channel))
        g_mirror.dacValue[g_mirror.channel] = *value;
    return *value;
}

int MonqarAutoSubtract(void) {
    if (!monqar::send("@AS\r")) return 0;
    // The read after @AS refreshes the mirrored DAC value, and its failure fails the call.
    return MonqarReadHVDAC() == -1 ? 0 : 1;
}

int MonqarNoAutoSubtract(int channel) {
    if (!monqar::validChannel(channel) || !monqar::send("@NS\r")) return 0;
    g_mirror.noAutoSubtract[channel] = 1;
    return 1;
}

int MonqarSetRange(int mode, int range) {
    // Mode 0 sends @RG with no range, after which MonqarGetRange answers 4, outside 0..3.
    if (!monqar::validChannel(mode) || range < 0 || range > 3) return 0;
    if (!monqar::send(monqar::RangeCommand(mode, range))) return 0;
    const int ch = monqar::validChannel(g_mirror.channel) ? g_mirror.channel : 0;
    g_mirror.rangeMode[ch] = mode;
    g_mirror.range[ch] = range;
    return 1;
}

int MonqarGetRange(int channel) {
    if (!g_port.onLine || !monqar::validChannel(channel)) return -1;
    return g_mirror.rangeMode[channel] == 1 ? g_mirror.range[channel] : 4;
}

int MonqarSetRecordFormat(int format) {
    // Anything but 0 or 1 becomes 1; format 0 makes MonqarReadDetector skip nine characters of
    // wavelength.
    if (format != 0 && format != 1) format = 1;
    if (!monqar::send(monqar::RecordFormatCommand(format))) return 0;
    g_mirror.recordFormat = format;
    return 1;
}

int MonqarSetLinearityCorr(int on) {
    if (on != 0 && on != 1) on = 0;
    if (!monqar::send(monqar::LinearityCommand(on))) return 0;
    g_mirror.linearityCorr = on;
    return 1;
}

int MonqarSetRejFilt(int nm) {
    // The command carries 590 for values outside 200..800, while the mirror keeps nm as given.
    if (!monqar::send(monqar::RejectionFilterCommand(nm))) return 0;
    g_mirror.rejectionFilter = nm;
    return 1;
}

namespace {

// Up to nine values given, the rest 0.
bool nineValues(const float* given, int count, float out[9]) {
    // A count of 3 copies three values and zeroes the other six; a null pointer or a count outside
    // 1..9 sends nothing.
    if (!given || count < 1 || count > 9) return false;
    for (int i = 0; i < 9; ++i) out[i] = i < count ? given[i] : 0.0f;
    return true;
}

}  // namespace

int MonqarSetWLPeaks(const float* peaksNm, int count) {
    float peaks[9];
    if (!nineValues(peaksNm, count, peaks) || !monqar::send(monqar::PeaksCommand(peaks))) return 0;
    std::memcpy(g_mirror.peaks, peaks, sizeof peaks);
    return 1;
}

int MonqarSetWLOffsets(const float* offsetsNm, int count) {
    float offsets[9];
    if (!nineValues(offsetsNm, count, offsets) || !monqar::send(monqar::OffsetsCommand(offsets))) return 0;
    std::memcpy(g_mirror.offsets, offsets, sizeof offsets);
    return 1;
}

int MonqarReadDetector(void) {
    if (!g_port.onLine) return monqar::kReadingFailed;
    char reply[21];
    auto value = monqar::readOnce(reply);
    if (!value) return monqar::kReadingFailed;
    // Values from kErrorCodes up are passed through as error codes; a not-ready answer gets
    // exactly one more @RD.
    if (*value >= monqar::kErrorCodes) return *value;
    if (*value == monqar::kNotReady) {
        value = monqar::readOnce(reply);
        if (!value || *value >= monqar::kErrorCodes || *value == monqar::kNotReady) return monqar::kReadingFailed;
    }
    if (g_mirror.recordFormat == 1) return *value;
    // Format 0: nine characters of wavelength before the reading.
    if (std::strlen(reply) < 10) return monqar::kReadingFailed;
    return monqar::TruncatedValue(reply + 9).value_or(monqar::kReadingFailed);
}

int MonqarSampleByPair1(void) { return monqar::send("@CP 0 21 1500 466\r") ? 1 : 0; }

int MonqarSampleByPair2(void) { return monqar::send("@SP 195 17 8 17 2\r") ? 1 : 0; }

int MonqarSystemStatus(void) {
    char reply[monqar::kStatusRead.n + 1];
    // The code is the second character of the line, before its CR.
    const int length = monqar::askCounted("@ST\r", reply, monqar::kStatusRead);
    // Fewer than two characters hold no code; StatusFromReply subtracts 64, so a second character
    // A gives 1.
    if (length < 2) return -1;
    return monqar::StatusFromReply(reply).value_or(-1);
}

char* MonqarSystemClock(void) {
    char reply[monqar::kClockRead.n + 1];
    if (!monqar::ask("@TR\r", reply, monqar::kClockRead)) return nullptr;
    return monqar::copyForCaller(reply);
}

char* MonqarSystemParameters(void) {
    char reply[monqar::kParametersRead.n + 1];
    if (!monqar::ask("@PM\r", reply, monqar::kParametersRead)) return nullptr;
    return monqar::copyForCaller(reply);
}

int MonqarSystemParameters2(char* buffer) {
    // Unlike ask, this waits 1.1 s after sending before reading; the buffer must hold
    // kParametersRead.n + 1 characters.
    buffer[0] = '\0';
    if (!monqar::send("@PM\r")) return 0;
    win::Sleep(monqar::kParametersSettleMs);
    return monqar::read(buffer, monqar::kParametersRead) >= 0 && g_port.onLine ? 1 : 0;
}

int MonqarGetSettings(void) {
    const int ch = g_mirror.channel;
    // The high-voltage read runs first and refreshes its mirror entry even when later steps fail.
    if (!monqar::validChannel(ch) || MonqarReadHighVoltage() < 0) return 0;
    std::string buffer(monqar::kSettingsBuffer, '\0');
    if (!MonqarSystemParameters2(buffer.data())) return 0;
    const char* text = buffer.c_str();
    const auto type = monqar::KeyValue(text, "SY:");
    const auto speed = monqar::KeyValue(text, "TC:");
    const auto averages = monqar::KeyValue(text, "AVG:");
    const auto filter = monqar::KeyValue(text, "RF:");
    const auto wavelength = monqar::KeyValue(text, "WL:");
    if (!type || !speed || !averages || !filter || !wavelength) return 0;
    // The type must be a whole number naming a known type, and the wavelength is checked against
    // that type's limits, not the present ones.
    if (!monqar::IsSystemType(static_cast<int>(*type)) || *type != std::trunc(*type)) return 0;
    const monqar::WavelengthLimits limits = monqar::LimitsOfType(static_cast<int>(*type));
    // The negated compare also rejects a NaN filter value.
    if (*speed < 0 || *speed > 2 || *averages < 1 || *averages > 255 || *wavelength < limits.min ||
        *wavelength > limits.max || !(std::fabs(*filter) < 1e9))
        return 0;
    // Nothing is stored until every value passes; the filter is stored as a tenth, floored, so
    // RF:5905 stores 590.
    monqar::setType(static_cast<int>(*type));
    g_mirror.timeConstSpeed[ch] = static_cast<int>(*speed);
    g_mirror.averages[ch] = static_cast<int>(*averages);
    g_mirror.rejectionFilter = static_cast<int>(std::floor(*filter / 10));
    g_mirror.wavelength = static_cast<float>(*wavelength);
    return MonqarReadHVDAC() == -1 ? 0 : 1;
}

int MonqarDirectWrite(const char* command) {
    const size_t length = command ? std::strlen(command) : 0;
    // -1 for null or a length outside 2..100, 0 off line, -2 when the write failed and closed the
    // port.
    if (length < 2 || length > 100) return -1;
    if (!g_port.onLine) return 0;
    return monqar::send(command) ? 1 : -2;
}

int MonqarDirectRead(char* buffer) {
    if (!g_port.onLine) return 0;
    char reply[monqar::kDirectRead.n + 1];
    const int r = monqar::read(reply, monqar::kDirectRead);
    // Checked again because a failed read closes the port and returns 0.
    if (!g_port.onLine) return 0;
    if (r < 0) return -1;
    // Copies the collected text with its terminator, up to kDirectRead.n + 1 characters.
    std::memcpy(buffer, reply, std::strlen(reply) + 1);
    return 1;
}

int MonqarEPROMEXTRACT(int type, const char* path, int port) {
    // Opens the given port itself, closing any port already open; each later exit closes it again
    // through fail or MonqarCloseComm.
    if (!MonqarEstablishComm(port)) return 1;
    const auto fail = [](int code) {
        MonqarCloseComm();
        return code;
    };
    if (type < 1 || type > 3) return fail(2);
    // The reset must answer before any block is asked for.
    if (!MonqarReset()) return fail(4);
    monqar::EpromTable table;
    const monqar::BlockSpan blocks = monqar::BlocksOfType(type);
    // Blocks are fetched in order and their bytes appended, so the order fixes each byte's offset;
    // type 1 reads blocks 29 to 33.
    for (int block = blocks.first; block <= blocks.last; ++block) {
        const std::string reply = monqar::askText(monqar::EpromBlockCommand(block), monqar::kEpromBlockRead);
        if (reply.empty() || !table.AddBlock(reply)) return fail(5);
    }
    const auto text = monqar::ExtractionText(type, table);
    if (!text) return fail(5);
    // Binary mode writes the text's CR LF line ends unchanged.
    std::FILE* file = path ? std::fopen(path, "wb") : nullptr;
    if (!file) return fail(6);
    const bool written = std::fwrite(text->data(), 1, text->size(), file) == text->size();
    const bool closed = std::fclose(file) == 0;
    MonqarCloseComm();
    // 6 covers both a short write and a failed close.
    return written && closed ? 0 : 6;
}
