#include "tessary_measurement.h"

#include "goniometer/tessary_goniometer.h"
#include "kvmath/retroreflection.h"
#include "platform/ui/ui.h"
#include "tessary_panels.h"
#include "tessary_userinterface.h"

namespace {

MacroRecord g_MeasurementMacro;

bool within(float value, float low, float high) { return low <= value && value <= high; }

}  // namespace

MacroRecord* MeasurementMacro() { return &g_MeasurementMacro; }

void ValidAngle(const float angle[4], int valid[4]) {
    for (int k = 0; k < 4; ++k) valid[k] = 0;
    float low = 0, high = 0;
    IndexerGetOAPMinMaxAngle(&low, &high);
    valid[0] = within(angle[0], low, high) ? 1 : 0;

    int geometry = 0;
    ui::GetCtrlVal(GetPanelHandle(TessaryPanel::Setup), SETUPPANEL_GEOMETRY, &geometry);
    float mins[4] = {}, maxs[4] = {};
    if (RETRO_GEOMETRICAL_ANGLE_LIMITS(geometry, mins, maxs, 0) != 1) return;
    for (int k = 1; k < 4; ++k) valid[k] = within(angle[k], mins[k], maxs[k]) ? 1 : 0;
}
