// Calibration files from a stranger's disk: the line splitter and the reader
// of each calibration type over arbitrary bytes. A file that reads must give
// values that can scale a reading, and must write out again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "calibration_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char *>(data), size);
  const auto lines = SplitCalibrationLines(bytes);
  if (lines.size() > kCalibrationFileLines) __builtin_trap();
  for (const auto &line : lines)
    if (line.size() > kCalibrationLineChars) __builtin_trap();
  for (int type : {0, 1, 2, 3}) {
    CalibrationRecord record;
    if (ParseCalibrationLines(type, lines, &record) != 1) continue;
    if (!(record.measuredValue >= 1e-9f)) __builtin_trap();
    if (FormatCalibrationFile(type, record).empty()) __builtin_trap();
  }
  return 0;
}
