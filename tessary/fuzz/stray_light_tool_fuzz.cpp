// The stray-light tool over a stranger's bytes. The first byte picks what they
// are: 0 "StrayLightSettings.txt" read into the window; 1 and 2 a line-spread
// file opened (a name with "csv", then one without) and previewed; 3 the
// D-matrix generation over one or two such files, the save dialog cancelled.
// Never a crash or a read outside the buffers; the peak within the values.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/ui/script.h"
#include "platform/ui/ui.h"
#include "tessary_common.h"
#include "fuzz_folder.h"
#include "tessaryled_straylight.h"

namespace {

bool Prepare() {
    EnterFuzzFolder("tessary_straylight_fuzz");
    StrayLightEvaluation(0, 0, nullptr, 0);
    if (g_StrayLightPanel < 1) std::abort();
    return true;
}

void Write(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    if (size) std::fwrite(data, 1, size, file);
    std::fclose(file);
}

void CheckPeak() {
    const StrayToolBuffers& b = g_StrayToolBuffers;
    if (b.lsfCount > b.lsf.size()) std::abort();
    if (b.lsfCount > 0 && (b.peakPixel < 0 || static_cast<unsigned>(b.peakPixel) >= b.lsfCount)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool prepared = Prepare();
    (void)prepared;
    if (size == 0) return 0;
    const int mode = data[0] % 4;
    ++data, --size;
    const std::string folder = EnterFuzzFolder("tessary_straylight_fuzz") + "/";
    if (mode == 0) {
        Write(std::string(__GetProjectDir_()) + "/" + kStrayLightSettingsFile, data, size);
        LoadStrayLightSettings();
        ui::ResetTextBox(g_StrayLightPanel, STRAYPANEL_DEFAULTDIRECTORY, "");
        return 0;
    }
    if (mode == 1 || mode == 2) {
        const std::string path = folder + (mode == 1 ? "line.csv" : "line.dat");
        Write(path, data, size);
        ui::AppendPopupAnswer({1, {}, {path}});
        OpenLSFFile(0, 0, nullptr, 0);
        ui::ClearPopupLog();
        CheckPeak();
        UpdateAnalysis();
        return 0;
    }
    // Two files when the bytes hold a split marker, else one.
    const size_t half = size / 2;
    const bool two = size > 1 && data[0] & 1;
    const std::string first = folder + "a.csv", second = folder + "b.csv";
    Write(first, data, two ? half : size);
    if (two) Write(second, data + half, size - half);
    ui::AppendPopupAnswer({1, {}, two ? std::vector<std::string>{first, second} : std::vector<std::string>{first}});
    ui::AppendPopupAnswer({0, {}, {}});
    StrayLight_GenerateSDFMatrix(0, 0, nullptr, 0);
    ui::RemovePopupScript();
    ui::InstallPopupScript({});
    ui::ClearPopupLog();
    return 0;
}
