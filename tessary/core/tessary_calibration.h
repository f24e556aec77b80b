#pragma once
// Photoreceptor calibration: the calibration panel with its headlamp,
// Procedure A and Procedure B pages, their files, the check of a calibration's
// values, the three operations that turn a detector reading into a photometric
// quantity, and the names of the measurement types and their units. The pages'
// controls are the calibrations: there is no other copy in memory.
#include "calibration_file.h"

// Measurement types, the mode of the apply operations.
enum MeasurementUnit : int { kUnitRI = 0, kUnitRA = 1, kUnitRL = 2, kUnitLamp = 3 };

// Takes the pages of the loaded calibration panel, labels Procedure B's angles,
// shows the file names of the Procedure A and B paths and loads the headlamp
// file the panel names, or clears the headlamp page.
void CalPanelInitialize(void);
// 0 headlamp, 1 Procedure A, 2 Procedure B: empties the page's texts, file
// names and values (Procedure B keeps its measure type).
void CalPanelClear(int which);

// The load dialog in the set-up panel's calibration folder; 1 with the path
// (512 bytes) and its file name (260 bytes) when an existing file was chosen,
// else 0.
int SelectCalFile(const char* fileSpec, char* pathOut, char* fileNameOut);
// A calibration file of `type` into its page: 1, or -1 when the path is
// shorter than 3 characters, the file cannot be read or is incomplete or
// invalid; the page then keeps every value it had. Procedure A and B also put
// the path and its file name on the panel. 1 without reading for another type.
int CalFileLoad(const char* path, int type);
// The page of `type` as a calibration file: 1, -1 when it cannot be written.
// Another type writes an empty file.
int CalibrationWriteFile(const char* path, int type);
// The pages' Save buttons: on commit the save dialog in the set-up panel's
// calibration folder and the page's calibration file ("Save File Error" when
// it cannot be written); 0.
int HeadLampSave(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int ProcedureASave(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int ProcedureBSave(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
// Loads Procedure A, Procedure B and the headlamp file named on the panel, in
// that order; a name of at most one character is skipped, a file that fails
// is reported and its names emptied. Always 1.
int LoadPhotoreceptorCalibrationFiles(void);

// Whether a calibration can be applied: 1; -1 its measured value or distance
// (headlamp: standard value) is unusable; Procedure B also -2 for an area or
// standard value too small and -3 for a measure type other than the main
// panel's unit. 1 for another type.
int CalibrationFileValid(int type);

// Results of the apply operations: 1 applied; -1 the calibration's values are
// unusable; -2 an area is too small; -3 the viewing angle leaves no cosine to
// divide by (RL at 90 degrees). viewAngle in degrees, sampleArea in m^2.
int CalibrationApplyHeadlamp(float reading, float* result);
int CalibrationApplyProcedureA(int mode, float viewAngle, float sampleArea, float colorCorrection, float reading,
                               float* result);
int CalibrationApplyProcedureB(int mode, float viewAngle, float sampleArea, float reading, float* result);

// Names of the measurement types and of their units (metric, or English when
// `english` is not 0), Windows-1252 bytes; the number of characters written.
int UnitFullName(int type, char* out);
int UnitName(int type, int english, char* out);
