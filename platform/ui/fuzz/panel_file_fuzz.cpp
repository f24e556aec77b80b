// Feeds arbitrary text to the panel-file reader and builds every panel it
// accepts (the model alone, no view): a bad file must give an error code and
// a message, never a crash, an endless recursion or an undefined conversion.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/ui/panel_resources.h"
#include "platform/ui/ui.h"

namespace {

int ControlCb(int, int, int, void *, int, int) { return 0; }
int PanelCb(int, int, void *, int, int) { return 0; }
void MenuCb(int, int, void *, int) {}

// The callbacks the corpus names, under every signature.
const ui::CallbackBinding kCallbacks[] = {
    {"Cb", &ControlCb}, {"Cb", &PanelCb}, {"Cb", &MenuCb},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  ui::EmbeddedPanelFile file("Fuzz.uir", "fuzz.panel", text.data(), text.size(), kCallbacks, 3);
  // Resource numbers the corpus uses; the first refusal of the text ends it.
  for (int id = 1; id <= 12; ++id) {
    const int panel = ui::LoadPanel(0, "Fuzz.uir", id);
    if (panel == ui::kErrPanelFile) {
      if (ui::LastErrorText().empty()) __builtin_trap();
      break;
    }
    if (panel > 0) ui::DiscardPanel(panel);
  }
  return 0;
}
