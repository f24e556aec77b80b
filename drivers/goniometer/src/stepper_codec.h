#pragma once
// The fifth-axis stepper controller's addressed command language: "/" and the
// address, the commands, "R" to run them, CR LF. Every reply is one line: a
// start character, "/0", a status character ('`' ready, '@' busy moving) and
// the data, so that a query's number begins at the fifth character. Pure text
// in and out, no port.
#include <optional>
#include <string>

namespace goniometer::stepper {

// The callers' reply buffer, the closing NUL included; replies are read in
// chunks of at most kReadChunk bytes.
constexpr int kReplySize = 52;
constexpr int kReadChunk = 50;
// The last sent and received texts; callers get at most kMessageSize - 1 characters.
constexpr int kMessageSize = 1000;

inline constexpr char kDemoFirmware[] = "/0`EZStepper AllMotion V3.85 8-15-06\r\n";

std::string QueryFirmware(int address);
std::string Initialize(int address, int runCurrent, int holdCurrent, int speed);
std::string MoveAbsolute(int address, int steps);
// Runs to the home switch (at most 5000000 steps) at the speed and calls it 0.
std::string Home(int address, int speed);
std::string MoveAbsoluteAtSpeed(int address, int speed, int steps);
// The present position now reads steps.
std::string SetPosition(int address, int steps);
std::string Terminate(int address);
std::string QueryPosition(int address);
std::string QueryEncoder(int address);
std::string QueryInputs(int address);

// The steps sent for a move: steps times the gain, truncated.
int ScaledSteps(int steps, float gain);
// The step count of a linear travel in metres, truncated.
int StepsForDistance(float metres, float threadsPerInch, int stepsPerRevolution);
// The fifth axis's linear displacement for the positioner's distance and an
// observation angle in degrees.
float LinearDisplacement(float distance, float angleDeg);

// The number from the fifth character on; none for a shorter reply, one
// without a number there or one beyond the range of int.
std::optional<int> QueryValue(const char* reply);
// The reply reports the axis moving.
bool IsMoving(const char* reply);
bool IsFirmware(const char* reply);

}  // namespace goniometer::stepper
