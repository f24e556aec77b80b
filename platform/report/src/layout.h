#pragma once
// Page layout and painting of a report's document.
#include <string>

#include "platform/report/report.h"

namespace report {

// A Qt GUI application exists (the user-interface layer's, or one started
// here on the offscreen platform when none runs); false when only a
// non-GUI application exists, which cannot draw text.
bool EnsureGuiApplication();

// kOk with the page count, or kErrPrint.
int RenderToPdfFile(const Document &doc, const std::string &path, int *pages);
int RenderToPrinter(const Document &doc, const std::string &printer, int copies, int *pages);
int CountPages(const Document &doc, int *pages);

}  // namespace report
