// The camera accessory's command texts and the lines of its settings file.
#include <algorithm>
#include <array>
#include <cstdio>

#include "camera_handler_internal.h"
#include "settings_lines.h"

namespace {

// One table entry pairs a key as written with the CameraSettings member that holds its value, so
// reading and writing share one list.
struct CameraSettingsKey {
  const char *written;  // the blank that begins it is part of the separator
  int CameraSettings::*field;
};

constexpr CameraSettingsKey kKeys[] = {
    {" ;Port", &CameraSettings::Port},         {" ;LEDDelay", &CameraSettings::LEDDelay},
    {" ;LEDIntensity", &CameraSettings::LEDIntensity}, {" ;Aperture", &CameraSettings::Aperture},
    {" ;ExpTime", &CameraSettings::ExpTime},   {" ;AutoPort", &CameraSettings::AutoPort},
    {" ;Rotate", &CameraSettings::Rotate},
};
constexpr size_t kKeyCount = std::size(kKeys);

// Computed at compile time by skipping each written key's first character; index i here is index i
// in kKeys, which ApplyCameraSettingsLine relies on.
constexpr std::array<const char *, kKeyCount> kReadKeys = [] {
  std::array<const char *, kKeyCount> keys{};
  for (size_t i = 0; i < kKeyCount; ++i) keys[i] = kKeys[i].written + 1;
  return keys;
}();

std::string formatted(const char *format, int value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

std::string CameraShutterCommand(int mode) { return formatted("shu %d\r", mode); }

int CameraLedLevel(int intensity) {
  const int i = std::clamp(intensity, 0, kCameraLedScale);
  // The square of the clamped intensity over 4096: 4095 gives 16769025 >> 12 = 4094, and 2048
  // gives 1024.
  return (i * i) >> 12;
}

std::string CameraLedCommand(int intensity) { return formatted("led 0 %x\r", CameraLedLevel(intensity)); }

std::string CameraApertureCommand(int aperture) { return formatted("apr %d\r", aperture); }

std::span<const char *const> CameraSettingsKeys() { return kReadKeys; }

int ApplyCameraSettingsLine(CameraSettings *cam, const char *line) {
  const int k = MatchSettingsKey(line, kReadKeys);
  // A line with no known key leaves the record unchanged.
  if (k >= 0) cam->*kKeys[k].field = SettingsLineInt(line);
  return k;
}

void WriteCameraSettingsLines(std::FILE *file, const CameraSettings *cam) {
  // Each line is the value, four blanks, then the written key with its own leading blank.
  for (const auto &key : kKeys) WriteSettingsLine(file, "%d    %s", cam->*key.field, key.written);
}
