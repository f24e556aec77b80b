#include "settings_spectral_file.h"

#include "settings_lines.h"
#include "spectral_data_files.h"
#include "tessary_common.h"

#include "platform/ui/ui.h"

#include <cstring>
#include <memory>
#include <string>

int parseStrSpectralFileToTextBox(int panel, int fileNameControl, int pathControl, int headerControl,
                                  const char *line, const char *key) {
  if (!line || !key) return 0;
  const char *keys[] = {key};
  size_t at = 0;
  if (MatchSettingsKey(line, keys, &at) < 0) return 0;
  std::string path = SettingsLineText(line, at);
  char fileName[kMaxFileName] = "";
  __SplitPath(path.c_str(), nullptr, nullptr, fileName);
  if (path.size() <= 5) return 0;

  auto spec = std::make_unique<SpectralFile>();
  std::memset(spec.get(), 0, sizeof *spec);
  SpectralFileInfo info{};
  const int result = ReadSpectralFileIn(path.c_str(), spec.get(), &info, 0);
  std::string header(spec->header, strnlen(spec->header, sizeof spec->header));
  if (result != 1) {
    ui::MessagePopup("Invalid Calibration File", "File selected is not a valid calibration file.");
    fileName[0] = '\0';
    path.clear();
    header.clear();
  }
  const struct {
    int control;
    const char *text;
  } boxes[] = {{fileNameControl, fileName}, {pathControl, path.c_str()}, {headerControl, header.c_str()}};
  for (const auto &box : boxes)
    if (box.control > 0) ui::SetCtrlVal(panel, box.control, box.text);
  return result;
}
