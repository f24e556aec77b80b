#pragma once
// The goniometer for the rest of the program: on line and off line, moves to a
// position in any angle system, read-backs into the main panel's angle boxes,
// homing and zeroing, and the callbacks of the main panel's goniometer group.
// This is the only place where the program's angles become motor positions.
//
// Axes are the indexer's motor numbers: 0 alpha (the observation-angle
// positioner, a linear stage), 1 beta1, 2 beta2, 3 epsilon. Settings are read
// from the goniometer set-up panel at the moment they are used.

// The four goniometer angles of a point, in degrees, in the angle system of the
// set-up panel's SETUPPANEL_GEOMETRY; the first four fields of a macro point.
struct GonioPosition {
    float alpha;
    float beta1;
    float beta2;
    float epsilon;
};
static_assert(sizeof(GonioPosition) == 4 * sizeof(float));

// unit: the macro's measurement unit (PANEL_MACROUNIT: 0 RI, 1 RA, 2 RL, 3
// Lamp); only RL changes a move. unitsSystem: 0 metric, 1 English.

// 1; -1 the goniometer move failed; -2 the second placement of the fifth axis failed.
int Goniometer_5thAxis_Move(int geometrySystem, int unit, GonioPosition* pos, int unitsSystem);
// Moves to the home position and reads the four axes back; always 1.
int Goniometer_5thAxis_AllHome(int geometrySystem, int unit, int unitsSystem);
// 1; -2..-4 pre-issue of axis 1..3 failed; -5 OAP or fifth axis failed; -6..-8
// move of axis 1..3 failed; in manual mode the result of ShowManualMove.
int MoveAllMotors(GonioPosition* pos, int geometrySystem, int unit, int unitsSystem);
// One rotary axis (1..3), or all three outside the CIE goniometer system; 1
// (also for a disabled axis), -1 transformation failed, -2 the axis's move
// failed, -3 a move of one of the three axes failed.
int MoveMotor(int axis, GonioPosition* pos, int preIssue, int geometrySystem, int unit);
// alpha in true degrees; 1 or the first failing move's status.
int MoveOAPand5thAxis(float alpha, int unitsSystem);
int MoveOAP(float alpha, int unitsSystem);
// The fifth axis to the displacement for the alpha box's angle, without waiting
// for the motion; 1 or the fifth-axis driver's failure.
int MoveOAP5thAxis();
// 1, the OAP homing status, or the fifth-axis homing status - 100.
int MoveOAPand5thAxisHome();
// 1 (also for a disabled axis), -1 the position could not be read.
int GoniometerUpdatePosition(int axis);
void GoniometerGetAllPanelAngles(GonioPosition* pos);
// 1 when the axis is disabled on the set-up panel, and for any axis beyond 0..3.
int GoniometerMotorDisabled(int axis);
float GoniometerOffsetOAPdegrees();
// beta1 in RL measurements in the CIE goniometer system: motor angle = beta1 - 90 + RL offset.
void GoniometerBetaRLCIEAngleToMotorInput(int geometrySystem, int unit, float* angle);
// The reverse: + 90; the RL offset is not removed.
void GoniometerBetaRLMotorOutputToCIEAngle(int geometrySystem, int unit, float* angle);
// The manual-move popup: 1 OK, 0 Cancel or panel not loaded.
int ShowManualMove(GonioPosition* pos);

// Callbacks of the main panel.
int GoniometerOnLine(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int GoniometerAxis0(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int GoniometerAxis1(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int GoniometerAxis2(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int GoniometerAxis3(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int Home0(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int Home1(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int Home2(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int Home3(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int ZeroIndexer0(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int ZeroIndexer1(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int ZeroIndexer2(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int ZeroIndexer3(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int Move5thAxis(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int DebugComDump(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
