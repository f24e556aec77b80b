// Panel files built into the program by the panel-file build step. Each
// generated source holds one file's text and registers it under the name the
// program loads it by.
#pragma once

#include <cstddef>

#include "platform/ui/export.h"

namespace ui {

class STATION_UI_API EmbeddedPanelFile {
 public:
  EmbeddedPanelFile(const char *resourceName, const char *sourcePath, const char *text, size_t size);
};

}  // namespace ui
