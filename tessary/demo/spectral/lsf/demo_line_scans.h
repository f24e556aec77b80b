#pragma once
// The demo's line scans: raw 1024-pixel scans of narrow monochromatic lines,
// each on a weak pedestal of stray light, as version-2 spectral files.
// make_demo_line_scans writes them; a test writes them again and compares.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kvmath/spectral_files.h"

inline constexpr int kDemoLinePixels[] = {100, 250, 400, 550, 700, 850};

// The file names written, in pixel order; empty when a write failed.
inline std::vector<std::string> WriteDemoLineScans(const std::string& folder) {
    std::vector<std::string> names;
    for (const int centre : kDemoLinePixels) {
        auto s = std::make_unique<SpectralFile>();
        std::memset(s.get(), 0, sizeof(SpectralFile));
        s->startWavelength = 0.0f;
        s->endWavelength = 1023.0f;
        s->pointCount = 1024.0f;
        std::snprintf(s->unitName, sizeof s->unitName, "Counts");
        std::snprintf(s->header, sizeof s->header, "Line scan at pixel %d", centre);
        s->infoCount = 1;
        std::snprintf(s->info[0], sizeof s->info[0], "100 [Integration Time ms]");
        for (int i = 0; i < 1024; ++i) {
            const int d = i - centre;
            float v = 0.0f;
            // A pedestal of about 2 % of the line, above the tool's default
            // noise floor of 10 counts once divided by the 100 ms.
            if (d >= -30 && d <= 30) v = 1500.0f - 10.0f * static_cast<float>(d < 0 ? -d : d);
            if (d == 0) v = 60000.0f;
            if (d == -1 || d == 1) v = 25000.0f;
            if (d == -2 || d == 2) v = 5000.0f;
            s->wavelength[i] = static_cast<float>(i);
            s->value[i] = v;
        }
        char name[32];
        std::snprintf(name, sizeof name, "line_%04d.csv", centre);
        if (WriteSpectralFile2((folder + "/" + name).c_str(), s.get()) != 1) return {};
        names.emplace_back(name);
    }
    return names;
}
