/*
 * Builds the fifth-axis stepper's addressed command texts and converts linear travel to step
 * counts. It also reads numbers and status out of the stepper's one-line replies. Commands are
 * formatted through serial::FormatCommand with the address first. The step helpers truncate
 * towards zero, and the reply readers take a NUL-ended reply as StepperRead leaves it.
 */
#include "stepper_codec.h"

#include <cmath>
#include <cstring>

#include "platform/serial/reply_text.h"

namespace goniometer::stepper {

// The start character, '/', '0' and the status character come before a query's number, so the
// number starts at index 4.
constexpr size_t kValueOffset = 4;

std::string QueryFirmware(int address) { return serial::FormatCommand("/%d&\r\n", address); }

std::string Initialize(int address, int runCurrent, int holdCurrent, int speed) {
    // %02d pads the currents to two digits, so 5 and 0 go out as m05h00.
    return serial::FormatCommand("/%dm%02dh%02dV%dn0f1n2aE32000au10000aC5R\r\n", address, runCurrent, holdCurrent,
                                 speed);
}

std::string MoveAbsolute(int address, int steps) { return serial::FormatCommand("/%dA%dR\r\n", address, steps); }
std::string Home(int address, int speed) { return serial::FormatCommand("/%dV%dZ5000000R\r\n", address, speed); }

std::string MoveAbsoluteAtSpeed(int address, int speed, int steps) {
    return serial::FormatCommand("/%dV%dA%dR\r\n", address, speed, steps);
}

std::string SetPosition(int address, int steps) { return serial::FormatCommand("/%dz%dR\r\n", address, steps); }
std::string Terminate(int address) { return serial::FormatCommand("/%dT\r\n", address); }
std::string QueryPosition(int address) { return serial::FormatCommand("/%d?0\r\n", address); }
std::string QueryEncoder(int address) { return serial::FormatCommand("/%d?8\r\n", address); }
std::string QueryInputs(int address) { return serial::FormatCommand("/%d?4\r\n", address); }

// The float product is truncated towards zero: 1001 * 0.5 gives 500, and -1001 * 0.5 gives -500.
int ScaledSteps(int steps, float gain) { return static_cast<int>(static_cast<float>(steps) * gain); }

// For 0.1 m at 40 threads per inch and 1600 steps per revolution, 0.1 / 0.0254 * 40 * 1600 is
// about 251968.5, truncated to 251968.
int StepsForDistance(float metres, float threadsPerInch, int stepsPerRevolution) {
    // 0.0254 m to the inch; the product is taken in double, as the literal makes it.
    return static_cast<int>(metres * (threadsPerInch / 0.0254) * stepsPerRevolution);
}

float LinearDisplacement(float distance, float angleDeg) {
    const double t = std::tan(angleDeg * M_PI / 180.0);
    // tan(atan(x)) equals x, so the result is 0.8525 * t * 0.1016 / (t * distance + 0.1416); an
    // angle of 0 gives 0 for any distance.
    return static_cast<float>(0.8525 * std::tan(std::atan(t * 0.1016 / (t * distance + 0.1416))));
}

std::optional<int> QueryValue(const char* reply) {
    // A reply of four characters or fewer, including demo mode's empty one, holds no number.
    if (std::strlen(reply) < kValueOffset + 1) return std::nullopt;
    return serial::LeadingInteger(reply + kValueOffset, serial::LeadingSpace::BlanksOnly);
}

// An empty reply holds no '@' and so reads as not moving.
bool IsMoving(const char* reply) { return std::strchr(reply, '@') != nullptr; }

bool IsFirmware(const char* reply) { return std::strstr(reply, "EZStepper") != nullptr; }

}  // namespace goniometer::stepper
