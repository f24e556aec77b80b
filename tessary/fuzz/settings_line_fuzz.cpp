// Settings lines from a stranger's disk: the key matcher, the conversions and
// the text cut over arbitrary bytes, one chunk at a time as the reader gives them.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "settings_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const char *const kKeys[] = {"; Tessary Front Panel Measure Delay", "; Tessary Front Panel Measurement Description",
                                      "; Debug", ";Y Threshold To Pass", "; Graph Low Wavelength"};
  std::FILE *file = fmemopen(const_cast<uint8_t *>(data), size, "rb");
  if (!file) return 0;
  std::string line;
  while (ReadSettingsLine(file, &line)) {
    if (line.size() > static_cast<size_t>(kSettingsLineChunk)) __builtin_trap();
    size_t at = 0;
    const int k = MatchSettingsKey(line.c_str(), kKeys, &at);
    if (k >= 0) {
      if (at > line.size()) __builtin_trap();
      const std::string text = SettingsLineText(line.c_str(), at);
      if (text.size() > at) __builtin_trap();
    }
    (void)SettingsLineInt(line.c_str());
    (void)SettingsLineFloat(line.c_str());
    (void)SettingsLineDouble(line.c_str());
  }
  std::fclose(file);
  return 0;
}
