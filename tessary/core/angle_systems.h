#pragma once
// The four angle systems a retroreflection geometry can be stated in (the set-up
// panel's SETUPPANEL_GEOMETRY ring holds the code), the conversion of a
// position into another system, the labels every angle box and angle column
// carries for the chosen system, and the allowed range of each angle.

// Ring texts: "CIE Goniometer", "Intrinsic", "Application", "Road Marking (RM)".
enum GeometrySystem : int {
    kGeometryCIEGoniometer = 0,  // alpha, beta1, beta2, epsilon: the goniometer's own angles
    kGeometryIntrinsic = 1,      // alpha, beta, gamma, omega
    kGeometryApplication = 2,    // alpha, beta, epsilon, omega
    kGeometryRoadMarking = 3,
};

// Units of the set-up panel's SETUPPANEL_UNITS ring.
enum UnitsSystem : int { kUnitsMetric = 0, kUnitsEnglish = 1 };

// out := in converted from one system to another; 1, or the negative code of
// the pair when the conversion fails or is not supported. A system code outside
// 0..3 on either side leaves the copy and gives 1.
int TransformGeometricalSystem(int fromSystem, int toSystem, const float in[4], float out[4]);

// Fills the angle limits for the current system and the OAP geometry, sets the
// numeric ranges of the four controls and the range texts of the main panel.
void GoniometerSetMinMaxAngles(int panel, int alphaCtl, int beta1Ctl, int beta2Ctl, int epsilonCtl);

// Labels four angle controls for the current system; also relabels the
// calibration pages' distance and sample-area boxes for the units.
void UpdateGeometryLabels(int panel, int ctl0, int ctl1, int ctl2, int ctl3);
// One control label in the angle-label style: Symbol (symbolFont 1) or Arial,
// 18 points, red, bold, sized to its text. Nothing when panel < 1.
void UpdateGeometryLabelsCIE(int panel, int control, int symbolFont, const char* text);
// Columns 1 to 4 of a table, and column 5 "Bkgnd" when withBackground is 1.
void UpdateGeometryLabelsForTable(int panel, int table, int withBackground);
// One column label in the angle-label style, not sized. Nothing when panel < 1.
void UpdateGeometryLabelsCIEForTable(int panel, int table, int column, int symbolFont, const char* text);

// The allowed range of each axis in the current system, in position order; the
// observation angle's elements are true angles (the OAP offset angle not removed).
const float* GonioMinAngles();
const float* GonioMaxAngles();
