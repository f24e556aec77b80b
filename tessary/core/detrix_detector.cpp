/*
 * Looks up a colour index in a fixed table of names and colour-correction panel controls, and
 * reads that control's value as the factor. The value is then clamped to 0.5–1.5. The None entry
 * has no control and so keeps the default of 1.
 */
#include "detrix_detector.h"

#include <algorithm>
#include <cstring>

#include "detrix_detector_interface.h"
#include "platform/ui/ui.h"
#include "tessary_panels.h"

namespace {

struct ColorFactor {
    const char* name;
    int control;  // 0: no control, the factor is 1
};
constexpr ColorFactor kColors[] = {
    {"None", 0},
    {"White", COLORPNL_COLORCORR_WHITE},
    {"Blue", COLORPNL_COLORCORR_BLUE},
    {"Green", COLORPNL_COLORCORR_GREEN},
    {"Yellow", COLORPNL_COLORCORR_YELLOW},
    {"Orange", COLORPNL_COLORCORR_ORANGE},
    {"Brown", COLORPNL_COLORCORR_BROWN},
    {"Red", COLORPNL_COLORCORR_RED},
};
constexpr float kLowestFactor = 0.5f;
constexpr float kHighestFactor = 1.5f;

}  // namespace

float ColorCorrectionGetValue(int color, char* nameOut) {
    // An out-of-range index returns before nameOut is touched.
    if (color < 0 || color >= static_cast<int>(std::size(kColors))) return 1.0f;
    const ColorFactor& c = kColors[color];
    if (nameOut) std::strcpy(nameOut, c.name);
    // Starting at 1 means the None entry, which reads no control, yields 1 after the clamp.
    float factor = 1.0f;
    if (c.control > 0) ui::GetCtrlVal(GetPanelHandle(TessaryPanel::ColorCorrection), c.control, &factor);
    // For example, a panel value of 2.0 yields 1.5, and 0.2 yields 0.5.
    return std::clamp(factor, kLowestFactor, kHighestFactor);
}
