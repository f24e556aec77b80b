// Panel-state and language files from strangers, read into one panel of every
// value kind: any bytes are taken or refused with the reader's code, never a
// crash or an undefined conversion of a number.
#include <cstddef>
#include <cstdint>

#include "fuzz/memory_file.h"
#include "platform/ui/panel_resources.h"
#include "platform/ui/ui.h"

namespace {

const char kPanels[] =
    "file \"Fuzz.uir\"\n"
    "panel STATE 1 title=\"State\" width=400 height=300\n"
    "  numeric COUNT 2 label=\"Count\" left=10 top=10 type=int min=1 max=99 default=25\n"
    "  numeric DELAY 3 label=\"Delay\" left=10 top=40 type=float min=0 max=60 default=1.5\n"
    "  ring UNIT 4 label=\"Units\" left=10 top=70 items=\"RI=0|RA=1|RL=2\" default=1\n"
    "  checklist PARTS 5 label=\"Parts\" left=10 top=100 width=100 height=60 items=\"X|Y|Z\"\n"
    "  string PREFIX 6 label=\"Prefix\" left=150 top=10 type=string maxlen=8 default=\"Scan\"\n"
    "  textbox NOTES 7 label=\"Notes\" left=150 top=40 width=200 height=60 default=\"a\"\n"
    "  tab PAGES 8 label=\"Pages\" left=150 top=120 width=200 height=150 pages=PAGEONE|PAGETWO\n"
    "end\n"
    "panel PAGEONE 9 title=\"One\"\n"
    "end\n"
    "panel PAGETWO 10 title=\"Two\"\n"
    "end\n";

struct Setup {
    Setup()
        : file("Fuzz.uir", "fuzz.panel", kPanels, sizeof kPanels - 1, nullptr, 0),
          state("state"),
          panel(ui::LoadPanel(0, "Fuzz.uir", 1)) {}
    ui::EmbeddedPanelFile file;
    fuzz::MemoryFile state;
    int panel;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Setup setup;
  if (setup.panel <= 0) __builtin_trap();  // the target's own panel must load
  if (!setup.state.Hold(data, size)) return 0;
  const int rc = ui::RecallPanelState(setup.panel, setup.state.path(), 0);
  if (rc != 0 && rc != ui::kErrFile) __builtin_trap();
  const int translated = ui::LoadPanelTranslated(0, "Fuzz.uir", 1, setup.state.path());
  if (translated > 0) ui::DiscardPanel(translated);
  else if (translated != ui::kErrBadLanguageFile) __builtin_trap();
  return 0;
}
