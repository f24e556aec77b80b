#pragma once
// Two generators fill the macro editor with a grid of positions instead of
// typed rows, through the generators' own record (MacroGeneratorRecord):
// - from vectors: four comma-separated lists, one per angle; the macro is
//   their cartesian product, the first angle varying slowest;
// - from linear inputs: a start, an end and a step per angle; the macro is
//   the product of the four arithmetic series.
// The generators set only the record's count and the four angles of each point.

inline constexpr int kVectorLineChars = 100;  // a list's first line, at most
inline constexpr int kVectorMaxValues = 50;

// Handles of the two panels; 0 while not loaded.
int MacroVectorPanel();
int MacroLinearPanel();

// ---- vectors ---------------------------------------------------------------------------
void MenuCreateMatrixFromVector(int menuBar, int menuItem, void* callbackData, int panel);
// The four counts cleared.
void InitVectorVariables();
void UpdateMatrixVectorPanel();
// One list from its text box: 1; -1 the box is empty, -2 the list cannot be
// read (longer than kVectorLineChars, more than 50 values, or a value that is
// nan or inf), -3 more than 50 values. The box turns white, or yellow on a failure.
int MacroLineGet(int line, int control);
// The stored text of a list split into values: 1, -1 more than 50 values, -2 a
// value that is no finite number (the list is refused whole: no values).
int ParseMatrixLine(int line);
// The cartesian product into the generators' record: 1, 0 when a list is not valid.
int MacroMatrixFromVector();
// The number of values read from list `line`, and value k of it.
int VectorCount(int line);
float VectorValue(int line, int k);
// 1; nothing calls it.
int bValidEntriesInVectorLines();
// A control callback that builds from the vectors on commit; no panel binds it.
int CreateMacroMatrixFromLinearVector(int panel, int control, int event, void* callbackData, int eventData1,
                                      int eventData2);

// ---- linear inputs -------------------------------------------------------------------------
void CreateMatrixFromLinearInput(int menuBar, int menuItem, void* callbackData, int panel);
// The observation angle's start and end := the OAP's range.
void InitLinearVariables();
void UpdateLinearVectorPanel();
// Reads and checks the twelve boxes, shows the product and enables "Create"
// when it is at most 60,000: 1; -1 a start above its end (or a start or end
// that is no finite number), -2 a step below 0.0001.
int GetLinearMatrixData(float start[4], float end[4], float step[4]);
// The product of the four series into the generators' record: 1, -1 invalid input.
int GenerateLinearMatrix();
// Values a series from start to end in steps of step has (its end included
// within a relative 1e-5), as the panel proposes it.
int LinearSeriesCount(float start, float end, float step);
