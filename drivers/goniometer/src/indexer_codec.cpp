/*
 * Builds the indexer's command texts through serial::FormatCommand and reads its replies as C
 * strings, with no port involved. Commands that take a number fix its format here: positions go
 * out with four decimals, while speeds, ramps and distances use printf's default six. StripLineEnd
 * trims a reply in place before ParseNumber or ParseInteger reads it. IsIdle looks only at the
 * first character, and IsReady looks for a substring anywhere.
 */
#include "indexer_codec.h"

#include <cfloat>
#include <cstring>

#include "platform/serial/reply_text.h"

namespace goniometer::indexer {

// The device counts motors from 1, so motor 0 goes out as "<1" followed by CR.
std::string SelectMotor(int motor) { return serial::FormatCommand("<%d\r", motor + 1); }
// %.4f rounds, so -1234.56789f goes out as ABSPOS=-1234.5679.
std::string SetPosition(float position) { return serial::FormatCommand("ABSPOS=%.4f\r", position); }
std::string MoveAbsolute(float position) { return serial::FormatCommand("MOVEA=%.4f\r", position); }
// The minus sign is part of the format: 751.5 goes out as MOVEREG=-751.500000.
std::string MoveBack(float distance) { return serial::FormatCommand("MOVEREG=-%f\r", distance); }
std::string SetSpeed(float speed) { return serial::FormatCommand("SPEED=%f\r", speed); }
std::string SetAcceleration(float value) { return serial::FormatCommand("ACCEL=%f\r", value); }
std::string SetDeceleration(float value) { return serial::FormatCommand("DECEL=%f\r", value); }
std::string ReadInput(int input) { return serial::FormatCommand("IN(%d)\r", input); }
std::string SetOutput(int output, bool on) { return serial::FormatCommand("OUT(%d)=%d\r", output, on ? 1 : 0); }
// The int is widened to double for %f, so 32767 becomes 32767.000000 followed by CR.
std::string DemoPosition(int value) { return serial::FormatCommand("%f\r", static_cast<double>(value)); }

bool HoldsLineEnd(const char* reply) { return std::strpbrk(reply, "\r\n") != nullptr; }

void StripLineEnd(char* reply) {
    size_t n = std::strlen(reply);
    while (n > 0 && (reply[n - 1] == '\r' || reply[n - 1] == '\n')) reply[--n] = '\0';
}

std::optional<float> ParseNumber(const char* reply) {
    const auto value = serial::LeadingDecimal(reply, serial::LeadingSpace::BlanksOnly);
    // A value the double parse accepts but a float cannot hold, such as 1e39 against FLT_MAX of
    // about 3.4e38, is refused rather than converted.
    if (!value || *value > FLT_MAX || *value < -FLT_MAX) return std::nullopt;
    return static_cast<float>(*value);
}

std::optional<int> ParseInteger(const char* reply) {
    return serial::LeadingInteger(reply, serial::LeadingSpace::BlanksOnly);
}

// An empty reply has its NUL here and so is not idle; a leading blank also fails the test.
bool IsIdle(const char* reply) { return reply[0] == '0'; }

bool IsReady(const char* reply) { return std::strstr(reply, "RDY") != nullptr; }

}  // namespace goniometer::indexer
