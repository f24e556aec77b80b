#pragma once
// The four-axis indexer's command language: ASCII commands ended by CR, sent to
// the motor selected last; replies are a value followed by a line end. Pure
// text in and out, no port.
#include <optional>
#include <string>

namespace goniometer::indexer {

// The callers' reply buffer, the closing NUL included.
constexpr int kReplySize = 52;

// Commands without arguments.
inline constexpr char kGetPosition[] = "ABSPOS\r";
inline constexpr char kGetEncoder[] = "ENCPOS\r";
inline constexpr char kBusy[] = "BUSY\r";
inline constexpr char kGetSpeed[] = "SPEED\r";
inline constexpr char kHardLimitOn[] = "HARDLIMON\r";
inline constexpr char kHardLimitOff[] = "HARDLIMOFF\r";
inline constexpr char kStop[] = "STOP\r";
inline constexpr char kMoveToZero[] = "MOVEA=0\r";
// Seeks the home switch backwards at the speed in effect.
inline constexpr char kSeekHomeBack[] = "MOVEHOME=-1\r";
// Arms and disarms the home-switch event that ends a seek forwards.
inline constexpr char kArmHomeEvent[] = "EVENT1=1\r";
inline constexpr char kSeekHome[] = "MOVEHOME=1\r";
inline constexpr char kDisarmHomeEvent[] = "EVENT1=-1\r";
inline constexpr char kReset[] = "RESET\r";

// Motor 0..3 goes out as 1..4.
std::string SelectMotor(int motor);
std::string SetPosition(float position);
std::string MoveAbsolute(float position);
// The stage backs off its switch by this distance.
std::string MoveBack(float distance);
std::string SetSpeed(float speed);
std::string SetAcceleration(float value);
std::string SetDeceleration(float value);
std::string ReadInput(int input);
std::string SetOutput(int output, bool on);
// The reply of a position read in demo mode.
std::string DemoPosition(int value);

// A complete reply holds its line end (CR or LF).
bool HoldsLineEnd(const char* reply);
// Cuts trailing CR and LF off a reply in place.
void StripLineEnd(char* reply);
// The decimal number a reply starts with (blanks before it allowed, anything
// after it ignored); none when it does not start with one or it does not fit a
// float.
std::optional<float> ParseNumber(const char* reply);
// The integer a reply starts with, for inputs; none as above, or out of int range.
std::optional<int> ParseInteger(const char* reply);
// A busy reply that starts with '0' means idle.
bool IsIdle(const char* reply);
// A reset reply holds "RDY".
bool IsReady(const char* reply);

}  // namespace goniometer::indexer
