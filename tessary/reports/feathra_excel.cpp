#include "reports/feathra_excel.h"

#include "goniometer_ui.h"
#include "tessary_common.h"

namespace {

// The desktop's opener at its fixed place: never looked up on a search path.
constexpr const char kOpener[] = "/usr/bin/xdg-open";

ExcelLauncher g_Launcher = nullptr;

}  // namespace

void ExcelSetLauncher(ExcelLauncher launcher) { g_Launcher = launcher; }

const char* ExcelOpenerPath() { return kOpener; }

int ExcelOpenShowData(const char* path) {
    const std::string file = path ? path : "";
    if (!file.empty()) {
        const int started = g_Launcher ? g_Launcher(kOpener, {file}) : __LaunchExecutable(kOpener, {file});
        if (started == 0) return 1;
    }
    MessagePopupf("Spreadsheet Not Available", "The desktop has no application to open \"%s\".", file.c_str());
    return -1;
}
