#include "stray_light_tool.h"

#include <cstring>
#include <memory>

#include "kvmath/stray_light.h"

int g_StrayLightToolLoaded = 0;

namespace {
std::unique_ptr<float[]> s_matrix;
}  // namespace

int StrayLightInitialize(const char* path) {
    g_StrayLightToolLoaded = 0;
    s_matrix.reset();
    if (!path || std::strlen(path) < 3) return -1;
    // One value more than the matrix holds, so that a larger file is told
    // apart from one of the right size instead of being read as its start.
    auto matrix = std::make_unique<float[]>(kStrayLightToolMatrixValues + 1);
    const int read = StrayLightReadCmatrixFile(matrix.get(), path, kStrayLightToolMatrixValues + 1, 1);
    if (read != kStrayLightToolMatrixValues) return -2;
    s_matrix = std::move(matrix);
    g_StrayLightToolLoaded = 1;
    return 1;
}
