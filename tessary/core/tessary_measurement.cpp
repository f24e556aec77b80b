/*
 * Holds the single global measurement record and its start time. It resets the record, and the
 * main panel's angle and status boxes, at start-up. It also checks a four-axis position against
 * the goniometer's limits: axis 0 against the indexer's OAP range, and axes 1 to 3 against the
 * angle system chosen on the set-up panel.
 */
#include "tessary_measurement.h"

#include "angle_systems.h"
#include "goniometer/tessary_goniometer.h"
#include "kvmath/retroreflection.h"
#include "platform/ui/ui.h"
#include "tessary_panels.h"
#include "tessary_userinterface.h"

MeasurementData g_Measurement;
double g_MeasurementStartTime = 0;

namespace {

// Both ends are included: a value equal to low or high counts as within.
bool within(float value, float low, float high) { return low <= value && value <= high; }

}  // namespace

MacroRecord* MeasurementMacro() { return &g_Measurement.macro; }

void InitializeMeasurementVariables(MeasurementData* m) {
    if (!m) return;
    m->running = 0;
    m->pointsDone = 0;
    m->macro.fileName[0] = '\0';
    m->calibrationFile[0] = '\0';
    MacroBackgroundClear(&m->macro);
}

void InitializePanel() {
    const int main = GetPanelHandle(TessaryPanel::Main);
    const int axes[4] = {PANEL_GONIOMETERAXIS0, PANEL_GONIOMETERAXIS1, PANEL_GONIOMETERAXIS2, PANEL_GONIOMETERAXIS3};
    for (const int box : axes) ui::SetCtrlVal(main, box, 0.0);
    ui::ResetTextBox(main, PANEL_MEASUREMENTSTATS, "");
    UpdateGeometryLabels(main, axes[0], axes[1], axes[2], axes[3]);
}

void ValidAngle(const float angle[4], int valid[4]) {
    // All four start as invalid, so when the geometry's limits cannot be read, axes 1 to 3 stay 0
    // while axis 0 keeps its own result.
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
