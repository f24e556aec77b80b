/*
 * Converts a four-angle retroreflection position between the four geometry systems through a
 * from-to table of conversion routines, and keeps the angle limits and angle labels in step with
 * the set-up panel. GoniometerSetMinMaxAngles fills the two limit arrays from
 * RETRO_GEOMETRICAL_ANGLE_LIMITS for the system the geometry ring holds, then replaces the
 * observation element with the indexer's OAP range. GonioMinAngles and GonioMaxAngles hand out
 * those same arrays. The label functions set plain letters first and restyle them only for a valid
 * system code. Each function reads the ring when it runs, so limits and labels follow a change of
 * system only when called again.
 */
#include "angle_systems.h"

#include <cstdio>
#include <string>

#include "goniometer/tessary_goniometer.h"
#include "kvmath/retroreflection.h"
#include "platform/ui/controls.h"
#include "platform/ui/ui.h"
#include "tessary_goniometer.h"
#include "tessary_panels.h"
#include "tessary_userinterface.h"

namespace {

// Limits in position order, written only by GoniometerSetMinMaxAngles and zero until its first
// call; element 0 holds true observation angles, elements 1 to 3 the limit routine's values.
float g_GonioMinAngles[4];
float g_GonioMaxAngles[4];

// An OAP distance at or below this (m or ft) is no usable geometry.
constexpr float kMinimumOAPDistance = 0.05f;

// ---- conversions --------------------------------------------------------------

using RetroConversion = int (*)(float, float, float, float, float*, float*, float*, float*);

// One cell of the table: with a null routine the cell's code is the result and out stays the copy
// of in; with a routine, code is returned only when the routine does not give 1. The diagonal
// holds {nullptr, 1}, so same-system calls succeed as copies, while -6, -9 and -11 mark pairs with
// no routine.
struct Conversion {
    RetroConversion convert;  // null: a copy (code 1) or a pair not supported
    int code;                 // the result when the conversion fails or is not supported
};

// [from][to]
const Conversion kConversions[4][4] = {
    {{nullptr, 1}, {RETRO_CIE_TO_INTRINSIC, -1}, {RETRO_CIE_TO_APPLICATION, -2}, {RETRO_CIE_TO_ROADMARK, -3}},
    {{RETRO_INTRINSIC_TO_CIE, -4}, {nullptr, 1}, {RETRO_INTRINSIC_TO_APPLICATION, -5}, {nullptr, -6}},
    {{RETRO_APPLICATION_TO_CIE, -7}, {RETRO_APPLICATION_TO_INTRINSIC, -8}, {nullptr, 1}, {nullptr, -9}},
    {{RETRO_ROADMARK_TO_CIE, -10}, {nullptr, -11}, {RETRO_ROADMARK_TO_APPLICATION, -12}, {nullptr, 1}},
};

// The codes kConversions and kLabels are indexed by; checked before every lookup in either table.
bool validSystem(int system) { return system >= 0 && system <= 3; }

// ---- labels -------------------------------------------------------------------

// Labels in position order; in the Symbol font a, b, e, g, w are drawn as the
// Greek letters alpha, beta, epsilon, gamma, omega. "\xB0" is the degree sign.
struct SystemLabels {
    int symbolFont;
    const char* text[4];
};

const SystemLabels kLabels[4] = {
    {1, {"a\xB0", "b1\xB0", "b2\xB0", "e\xB0"}},
    {1, {"a\xB0", "b\xB0", "g\xB0", "w\xB0"}},
    {1, {"a\xB0", "b\xB0", "e\xB0", "w\xB0"}},
    {0, {"a\xB0", "b\xB0", "e\xB0", "d\xB0"}},  // road marking: Latin letters in Arial
};

// Written to every box and column before styling, so a code outside 0..3 still leaves a label.
const char* const kPlainLabels[4] = {"a", "b", "c", "d"};

constexpr int kLabelPointSize = 18;
constexpr int kLabelColor = 0xFF0000;

const char* labelFont(int symbolFont) { return symbolFont == 1 ? "Symbol" : "Arial"; }

int setupPanel() { return GetPanelHandle(TessaryPanel::Setup); }

// Starts at 0, the CIE goniometer code, and is read afresh on every call.
int currentSystem() {
    int system = 0;
    ui::GetCtrlVal(setupPanel(), SETUPPANEL_GEOMETRY, &system);
    return system;
}

// The calibration pages' boxes labelled by units. The pages belong to the
// calibration panel, whose controls are looked up by their constant names so
// that this works whatever numbers that panel's file gives them.
struct UnitLabel {
    TessaryPanel page;
    const char* constant;
    const char* metric;
    const char* english;
};

const UnitLabel kCalibrationUnitLabels[] = {
    {TessaryPanel::CalProcAPage, "TPROCA_CALDISTANCE", "Distance (m)", "Distance (ft)"},
    {TessaryPanel::CalProcBPage, "TPROCB_CALDISTANCE", "Distance (m)", "Distance (ft)"},
    {TessaryPanel::CalProcBPage, "TPROCB_SAMPLEAREA", "Sample Area (m^2)", "Sample Area (ft^2)"},
};

// Control ids of a panel are small numbers from 1 up.
constexpr int kHighestControlId = 1024;

// Scans ids 1 to kHighestControlId and returns the first whose constant name matches, or 0 for a
// panel handle below 1 or no match; one lookup may read up to 1024 names.
int findControl(int panel, const char* constant) {
    if (panel < 1) return 0;
    std::string name;
    for (int id = 1; id <= kHighestControlId; ++id)
        if (ui::GetCtrlAttribute(panel, id, ui::Attr::ConstantName, &name) == ui::kOk && name == constant) return id;
    return 0;
}

// Every units value other than kUnitsMetric gets the English text; a page whose control is not
// found is left as it is.
void relabelCalibrationUnits(int units) {
    for (const UnitLabel& l : kCalibrationUnitLabels) {
        const int page = GetPanelHandle(l.page);
        const int control = findControl(page, l.constant);
        if (control > 0)
            ui::SetCtrlAttribute(page, control, ui::Attr::LabelText, units == kUnitsMetric ? l.metric : l.english);
    }
}

// value x 1000 to an integer towards zero, then / 1000.
float truncatedToMilli(float value) { return static_cast<float>(static_cast<int>(value * 1000)) / 1000; }

void setRange(int panel, int control, float low, float high) {
    ui::SetCtrlAttribute(panel, control, ui::Attr::MinValue, static_cast<double>(low));
    ui::SetCtrlAttribute(panel, control, ui::Attr::MaxValue, static_cast<double>(high));
}

void setRangeText(int panel, int control, const char* format, float low, float high) {
    char text[128];
    std::snprintf(text, sizeof text, format, static_cast<double>(low), static_cast<double>(high));
    ui::SetCtrlVal(panel, control, text);
}

}  // namespace

// Pointers to this file's arrays, so a caller holding one sees the values of the latest
// GoniometerSetMinMaxAngles call.
const float* GonioMinAngles() { return g_GonioMinAngles; }
const float* GonioMaxAngles() { return g_GonioMaxAngles; }

// out is filled with in before any check, so a code outside 0..3 or a pair without a routine
// returns with out equal to in. Example: 1 to 3 finds {nullptr, -6} and gives -6; 0 to 1 calls
// RETRO_CIE_TO_INTRINSIC and gives 1, or -1 when that routine does not return 1.
int TransformGeometricalSystem(int fromSystem, int toSystem, const float in[4], float out[4]) {
    for (int k = 0; k < 4; ++k) out[k] = in[k];
    if (!validSystem(fromSystem) || !validSystem(toSystem)) return 1;
    const Conversion& c = kConversions[fromSystem][toSystem];
    if (!c.convert) return c.code;
    return c.convert(in[0], in[1], in[2], in[3], &out[0], &out[1], &out[2], &out[3]) == 1 ? 1 : c.code;
}

void GoniometerSetMinMaxAngles(int panel, int alphaCtl, int beta1Ctl, int beta2Ctl, int epsilonCtl) {
    // Nothing, not even the stored limits, changes while either panel handle is below 1.
    if (setupPanel() < 1 || panel < 1) return;
    const int system = currentSystem();
    float distance = 0;
    ui::GetCtrlVal(GetPanelHandle(TessaryPanel::Gonio), GONIOPANEL_OAPDISTANCE, &distance);
    // Fills all four elements for the system; element 0 is replaced below from the OAP geometry.
    RETRO_GEOMETRICAL_ANGLE_LIMITS(system, g_GonioMinAngles, g_GonioMaxAngles, 0);

    const float offset = GoniometerOffsetOAPdegrees();
    // The stored limits stay true angles while the observation control's range is shifted down by
    // the offset. Example: an indexer range of 0.2 to 2.0 with offset 0.2 stores 0.2 and 2.0 but
    // lets the control take 0 to 1.8.
    if (distance > kMinimumOAPDistance) {
        float low = 0, high = 0;
        IndexerGetOAPMinMaxAngle(&low, &high);
        // Cut towards zero at three decimals: 1.23456 becomes 1.234 and -0.2345 becomes -0.234.
        low = truncatedToMilli(low);
        high = truncatedToMilli(high);
        setRange(panel, alphaCtl, low - offset, high - offset);
        g_GonioMinAngles[0] = low;
        g_GonioMaxAngles[0] = high;
    } else {
        ui::MessagePopup("OAP Setup Invalid", "Goniometer Setup for OAP is invalid.  Please update OAP settings.");
        setRange(panel, alphaCtl, 0, 0);
        g_GonioMinAngles[0] = 0;
        g_GonioMaxAngles[0] = 0;
    }

    // The observation text shows the shifted values, matching the control's range.
    setRangeText(panel, PANEL_GONIO_MIN_MAX_0, "%3.3f to %3.3f", g_GonioMinAngles[0] - offset,
                 g_GonioMaxAngles[0] - offset);
    const int controls[4] = {alphaCtl, beta1Ctl, beta2Ctl, epsilonCtl};
    const int texts[4] = {PANEL_GONIO_MIN_MAX_0, PANEL_GONIO_MIN_MAX_1, PANEL_GONIO_MIN_MAX_2, PANEL_GONIO_MIN_MAX_3};
    // Element 0 is handled above with the offset; the other axes use their limits unshifted.
    for (int k = 1; k < 4; ++k) {
        setRange(panel, controls[k], g_GonioMinAngles[k], g_GonioMaxAngles[k]);
        setRangeText(panel, texts[k], "%4.3f to %4.3f", g_GonioMinAngles[k], g_GonioMaxAngles[k]);
    }
}

void UpdateGeometryLabels(int panel, int ctl0, int ctl1, int ctl2, int ctl3) {
    int units = 0;
    ui::GetCtrlVal(setupPanel(), SETUPPANEL_UNITS, &units);
    // The calibration pages are relabelled before the panel check, so they follow the units even
    // when panel is below 1.
    relabelCalibrationUnits(units);

    if (panel < 1 || setupPanel() < 1) return;
    const int controls[4] = {ctl0, ctl1, ctl2, ctl3};
    // Only the text is reset here; font, size and colour stay as an earlier styled call left them.
    for (int k = 0; k < 4; ++k) ui::SetCtrlAttribute(panel, controls[k], ui::Attr::LabelText, kPlainLabels[k]);
    const int system = currentSystem();
    if (!validSystem(system)) return;
    const SystemLabels& labels = kLabels[system];
    for (int k = 0; k < 4; ++k) UpdateGeometryLabelsCIE(panel, controls[k], labels.symbolFont, labels.text[k]);
}

void UpdateGeometryLabelsCIE(int panel, int control, int symbolFont, const char* text) {
    if (panel < 1) return;
    ui::SetCtrlAttribute(panel, control, ui::Attr::LabelText, text);
    ui::SetCtrlAttribute(panel, control, ui::Attr::LabelFont, labelFont(symbolFont));
    ui::SetCtrlAttribute(panel, control, ui::Attr::LabelPointSize, kLabelPointSize);
    ui::SetCtrlAttribute(panel, control, ui::Attr::LabelColor, kLabelColor);
    ui::SetCtrlAttribute(panel, control, ui::Attr::LabelBold, 1);
    ui::SetCtrlAttribute(panel, control, ui::Attr::LabelSizeToText, 1);
}

void UpdateGeometryLabelsForTable(int panel, int table, int withBackground) {
    if (panel < 1 || setupPanel() < 1) return;
    // Table columns count from 1, so angle k goes to column k + 1.
    for (int k = 0; k < 4; ++k) ui::SetTableColumnAttribute(panel, table, k + 1, ui::Attr::LabelText, kPlainLabels[k]);
    const int system = currentSystem();
    if (validSystem(system)) {
        const SystemLabels& labels = kLabels[system];
        for (int k = 0; k < 4; ++k)
            UpdateGeometryLabelsCIEForTable(panel, table, k + 1, labels.symbolFont, labels.text[k]);
    }
    // Column 5 is labelled even when the system code is invalid, and always in Arial since
    // symbolFont is 0.
    if (withBackground == 1) UpdateGeometryLabelsCIEForTable(panel, table, 5, 0, "Bkgnd");
}

void UpdateGeometryLabelsCIEForTable(int panel, int table, int column, int symbolFont, const char* text) {
    if (panel < 1) return;
    ui::SetTableColumnAttribute(panel, table, column, ui::Attr::LabelText, text);
    ui::SetTableColumnAttribute(panel, table, column, ui::Attr::LabelFont, labelFont(symbolFont));
    ui::SetTableColumnAttribute(panel, table, column, ui::Attr::LabelPointSize, kLabelPointSize);
    ui::SetTableColumnAttribute(panel, table, column, ui::Attr::LabelColor, kLabelColor);
    ui::SetTableColumnAttribute(panel, table, column, ui::Attr::LabelBold, 1);
}
