// Panel files built into the program by the panel-file build step. Each
// generated source holds one file's text and the table of the callbacks the
// file names, and registers both under their names at start-up: a callback
// the program does not define is a link error, not a load-time failure.
#pragma once

#include <cstddef>

#include "platform/ui/export.h"
#include "platform/ui/ui.h"

namespace ui {

// One entry of a panel file's table of callbacks.
struct CallbackBinding {
  constexpr CallbackBinding(const char *n, CtrlCallback f) : name(n), control(f) {}
  constexpr CallbackBinding(const char *n, PanelCallback f) : name(n), panel(f) {}
  constexpr CallbackBinding(const char *n, MenuCallback f) : name(n), menu(f) {}
  const char *name;
  CtrlCallback control = nullptr;
  PanelCallback panel = nullptr;
  MenuCallback menu = nullptr;
};

class STATION_UI_API EmbeddedPanelFile {
 public:
  EmbeddedPanelFile(const char *resourceName, const char *sourcePath, const char *text, size_t size,
                    const CallbackBinding *callbacks = nullptr, size_t count = 0);
};

}  // namespace ui
