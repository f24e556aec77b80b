/*
 * Handles a settings line whose value is a calibration file path: the key is matched, the path cut
 * off before it, the file read with ReadSpectralFileIn, and its name, path and header put into
 * three text boxes. A failed read shows a popup and puts empty texts in the boxes instead.
 */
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
  // All three boxes on one panel.
  return parseStrSpectralFileToTextBoxes({panel, fileNameControl}, {panel, pathControl}, {panel, headerControl}, line,
                                         key);
}

int parseStrSpectralFileToTextBoxes(TextBoxTarget fileName, TextBoxTarget path, TextBoxTarget header,
                                    const char *line, const char *key) {
  if (!line || !key) return 0;
  const char *keys[] = {key};
  size_t at = 0;
  if (MatchSettingsKey(line, keys, &at) < 0) return 0;
  std::string pathText = SettingsLineText(line, at);
  char name[kMaxFileName] = "";
  __SplitPath(pathText.c_str(), nullptr, nullptr, name);
  // Checked only after the name is split off, but before any file is read or any box changed.
  if (pathText.size() <= 5) return 0;

  auto spec = std::make_unique<SpectralFile>();
  // Zeroed so the header copy below reads a defined buffer even when the read fails.
  std::memset(spec.get(), 0, sizeof *spec);
  SpectralFileInfo info{};
  const int result = ReadSpectralFileIn(pathText.c_str(), spec.get(), &info, 0);
  // Bounded by the buffer, so a header with no terminator is still copied safely.
  std::string headerText(spec->header, strnlen(spec->header, sizeof spec->header));
  if (result != 1) {
    ui::MessagePopup("Invalid Calibration File", "File selected is not a valid calibration file.");
    name[0] = '\0';
    pathText.clear();
    headerText.clear();
  }
  const struct {
    TextBoxTarget box;
    const char *text;
  } boxes[] = {{fileName, name}, {path, pathText.c_str()}, {header, headerText.c_str()}};
  for (const auto &b : boxes)
    if (b.box.control > 0) ui::SetCtrlVal(b.box.panel, b.box.control, b.text);
  return result;
}
