#pragma once
// The camera handler's pieces apart from its serial line, and what its tests
// put in the line's place.
#include <cstdio>
#include <span>
#include <string>

#include "camera_handler.h"

// ---- the accessory's protocol ---------------------------------------------------
inline constexpr int kCameraLedScale = 4095;  // the panels' slider scale of LEDIntensity

// "shu %d\r", "led 0 %x\r" with the level, "apr %d\r".
std::string CameraShutterCommand(int mode);
std::string CameraLedCommand(int intensity);
std::string CameraApertureCommand(int aperture);
// The LED level of an intensity: (I x I) >> 12 of I limited to 0..4095, the
// slider's scale, so that no intensity from a file overflows or asks for a
// level the accessory does not have.
int CameraLedLevel(int intensity);

// ---- the settings file ----------------------------------------------------------------
inline constexpr char kCameraSettingsFile[] = "CameraSetting.txt";

// The keys as the reader matches them, in the file's order (the written key
// without its leading blank, which belongs to the separator).
std::span<const char *const> CameraSettingsKeys();
// One line of the file into the record: the index of the key it carries, or -1.
int ApplyCameraSettingsLine(CameraSettings *cam, const char *line);
// The file's seven lines.
void WriteCameraSettingsLines(std::FILE *file, const CameraSettings *cam);

// ---- the serial line the handler talks through ------------------------------------
struct CameraTransport {
  int (*open)(int port, const char *deviceName, long baud, int parity, int dataBits, int stopBits, int inputQueue,
              int outputQueue);
  int (*close)(int port);
  int (*write)(int port, const char *buffer, int count);
  int (*readTerm)(int port, char *buffer, int count, int terminator);
  int (*flushIn)(int port);
  int (*flushOut)(int port);
  int (*setTime)(int port, double seconds);
};
// The RS-232 library's calls.
const CameraTransport &Rs232CameraTransport();
// Tests: calls go through `transport` from now on (null: the RS-232 library).
void SetCameraTransport(const CameraTransport *transport);

// ---- the camera thread, for tests ---------------------------------------------------
// While held, ThreadFunctionCamera waits at its start until released; then it
// does what it always does.
void CameraHoldThreadFunction();
void CameraReleaseThreadFunction();
// The module's open port (0 none) and the last shutter mode asked for.
int CameraOpenPort();
int CameraLastShutterMode();
