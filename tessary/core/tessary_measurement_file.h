#pragma once
// The measurement summary file: the CSV record of one goniometric measurement,
// a header block that describes the run (14 lines with the detector head, 13
// with the spectroradiometer), then one row per macro point with the four
// angles and the result. Lines end CR LF; the reader takes LF too. Also the
// reader back into a measurement record and the conversion of a measurement
// into the angles and candela values of an IES photometric record.
#include <cstdio>

#include "kvmath/ies_file.h"
#include "tessary_measurement.h"

// The prefix of a summary file's name is cut to this many characters.
inline constexpr int kSummaryPrefixChars = 50;
// The reader stops after this many rows: the record holds no more.
inline constexpr int kSummaryMaxRows = kMeasurementMaxPoints;

// The path of a new summary file, in a static buffer: "<prefix>_MacroSummary"
// (or "Macro Scan" for a prefix of at most one character), the date, time and
// milliseconds, ".csv", in the data folder (the program's folder when the data
// path holds fewer than 2 characters).
const char* GetMeasurementFilename();
// g_Measurement's summaryPath := a new name, and the header written there; the
// header writer's result.
int MeasurementCreateFileHeader();

// Without an open file these create (header) or append to (rows)
// m->summaryPath and close it again. A file written whole (the header, the
// whole summary) replaces the one there only once every byte is written; a
// failure of any write or of the close is a failure of the call.
// 1; -1 when the file cannot be written.
int WriteMeasureFileHeader(MeasurementData* m, std::FILE* file);
// Row `row`: 1; -1 for a row outside 0 .. pointsDone - 1, a summaryPath shorter
// than 2 characters, or a file that cannot be opened or written.
int WriteMeasureFileAddMeasurement(MeasurementData* m, int row, std::FILE* file);
// Header and rows 0 .. pointsDone - 1 into a new m->summaryPath: the rows
// written, or -1 when the file cannot be written (an older file there kept).
int WriteMeasureFile(MeasurementData* m);

// File > Save and File > Open Data File in Excel.
void SaveMeasureFile(int menuBar, int menuItem, void* callbackData, int panel);
void OpenMeasureFile(int menuBar, int menuItem, void* callbackData, int panel);

// The file m->summaryPath names into m: the sensor (by line 8), the angles of
// each row into the macro's points, the fifth value into the row's
// irradianceIntegral and a sixth into its lux value. Lines that give fewer than
// five numbers are skipped; at most kSummaryMaxRows rows are read. The number
// of rows, or -1 when the file cannot be opened or its header is cut short.
int ReadMeasureFile(MeasurementData* m);

// The IES angles and candela values of a measurement: horizontal angles the
// distinct epsilons, vertical the distinct beta1s, ascending; candela[i] the
// irradianceIntegral of the points ordered by epsilon, then beta1 (ies->candela
// must hold the macro's point count). 1; 0 for fewer than 2 points, for more
// distinct angles than the record holds, or without a candela array.
int TessaryMeasureFileToIESformat(MeasurementData* m, IesFileData* ies);

// qsort comparators: floats, and float triples by the first, then the second.
int compareFloat(const void* a, const void* b);
int compareHoriz(const void* a, const void* b);
