// "CameraSetting.txt" from a stranger's disk: the camera handler's reader over
// arbitrary bytes, in a working folder of its own. Whatever the file holds,
// the load succeeds with AutoPort cleared and touches only the record's
// settings, and the lines written of the record it leaves read back unchanged.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "camera_handler_internal.h"
#include "fuzz_folder.h"

namespace {

bool Prepare() {
  EnterFuzzFolder("tessary_camera_fuzz");
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool prepared = Prepare();
  (void)prepared;
  std::FILE *file = std::fopen(kCameraSettingsFile, "wb");
  if (!file) std::abort();
  if (size && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);

  CameraSettings cam;
  std::memset(&cam, 0x5A, sizeof cam);
  if (LoadCameraSettings(&cam) != 1 || cam.AutoPort != 0) __builtin_trap();
  if (cam.reserved != 0x5A5A5A5A || cam.stopRequest != 0x5A5A5A5A || cam.threadId != 0x5A5A5A5A ||
      cam.snapshotTaken != 0x5A || cam.panelShown != 0 || cam.picturePanel != 0 || cam.pictureControl != 0)
    __builtin_trap();
  // Commands from what was read stay within the accessory's texts.
  if (CameraLedLevel(cam.LEDIntensity) < 0 || CameraLedLevel(cam.LEDIntensity) > 0xffe) __builtin_trap();

  // The file's lines as the writer makes them (in memory: a real save syncs
  // the disk on every run), read back line by line.
  char *text = nullptr;
  size_t length = 0;
  std::FILE *out = open_memstream(&text, &length);
  if (!out) std::abort();
  WriteCameraSettingsLines(out, &cam);
  std::fclose(out);
  CameraSettings back = cam;
  SetCameraDefaults(&back);
  for (char *line = std::strtok(text, "\r\n"); line; line = std::strtok(nullptr, "\r\n"))
    if (ApplyCameraSettingsLine(&back, line) < 0) __builtin_trap();
  std::free(text);
  back.AutoPort = 0;
  for (auto field : {&CameraSettings::Port, &CameraSettings::LEDDelay, &CameraSettings::LEDIntensity,
                     &CameraSettings::Aperture, &CameraSettings::ExpTime, &CameraSettings::AutoPort,
                     &CameraSettings::Rotate})
    if (back.*field != cam.*field) __builtin_trap();
  return 0;
}
