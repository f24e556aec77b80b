#pragma once
// Macros: the list of goniometer positions a measurement visits, one point per
// row, with the calibration procedure and measurement unit it was made for
// and, after a background run, the background value of every point. They live
// in small text files and in three records in memory: the editor's, the
// generators' and the measurement's. This module keeps the record types, the
// file format with its reader and writer, and the macro editor panel.
#include <array>
#include <bit>
#include <cstdint>
#include <type_traits>

#include "tessary_goniometer.h"

// One row of a macro: the position, in degrees in the set-up panel's angle
// system, then the background reading taken at this point (0 when none). A
// point is its position: a MacroPoint* converts to the GonioPosition* the
// goniometer takes.
struct MacroPoint : GonioPosition {
    float background;
};
static_assert(std::is_trivially_copyable_v<MacroPoint>);
static_assert(sizeof(MacroPoint) == 5 * sizeof(float));
namespace macro_layout {
// The five floats in file order: alpha, beta1, beta2, epsilon, background.
constexpr bool pointBeginsWithItsPosition() {
    const auto f = std::bit_cast<std::array<float, 5>>(MacroPoint{{1, 2, 3, 4}, 5});
    return f[0] == 1 && f[1] == 2 && f[2] == 3 && f[3] == 4 && f[4] == 5;
}
}  // namespace macro_layout
static_assert(macro_layout::pointBeginsWithItsPosition(), "a MacroPoint begins with its GonioPosition");

inline constexpr int kMacroMaxPoints = 60000;
inline constexpr int kMacroFileNameChars = 520;
inline constexpr int kMacroDescriptionChars = 256;
inline constexpr int kMacroFirstLineChars = 256;
inline constexpr int kMacroBackgroundStampChars = 20;

// Calibration procedures: 0 "Headlamp", 1 "Procedure A", 2 "Procedure B".
// Measurement units: 0 "RI", 1 "RA", 2 "RL", 3 "Lamp".
inline constexpr int kMacroCalibrationCodes = 3;
inline constexpr int kMacroUnitCodes = 4;

// A record holds 60,000 points (1.2 MB): module-level only, never on the stack.
struct MacroRecord {
    int32_t count;                         // points in use, 0..60,000
    char fileName[kMacroFileNameChars];    // full path of the macro file
    int32_t calibration;
    int32_t unit;
    char description[kMacroDescriptionChars];
    char firstLine[kMacroFirstLineChars];  // the file's first line as read; not written back
    MacroPoint points[kMacroMaxPoints];
    int32_t backgroundMode;  // 0 "None", 1 "Last Value", 2 "Retake"; not in the file
    char backgroundDate[kMacroBackgroundStampChars];  // as DateTodaysFormatted writes it, line feed included
    char backgroundTime[kMacroBackgroundStampChars];  // as TimeFormatted writes it
};
static_assert(sizeof(MacroRecord) == 4 + 520 + 4 + 4 + 256 + 256 + 60000 * 20 + 4 + 20 + 20);

// ---- the file ---------------------------------------------------------------------
// Reads the file rec->fileName names into rec: the number of points read when
// above 0, else -1. A name shorter than 4 characters, or a path that names no
// regular file or cannot be opened, gives -1 with rec unchanged. A point row
// is read whole, whatever its length.
int ReadMacroFile(MacroRecord* rec);
// Writes rec to rec->fileName (created or replaced): the number of point rows,
// or -1 when the file cannot be written or a point holds an infinity or NaN,
// which the file cannot carry; after -1 the file there is as it was. The
// record's description loses its line breaks, as the file does.
int WriteMacroFile(MacroRecord* rec);

// Zero bytes throughout.
void MacroInitialize(MacroRecord* rec);
// Count, file name and description emptied.
void MacroClear(MacroRecord* rec);
// Every point's background 0, the background date and time empty.
void MacroBackgroundClear(MacroRecord* rec);
// The file-name part of path, with its extension; name holds kMaxFileName (260) bytes.
void GetFileNameFromPath(const char* path, char* name);
// Every CR and LF of text becomes a blank, in place.
void StripCRLF(char* text);

// ---- the records ---------------------------------------------------------------------
MacroRecord* MacroEditorRecord();     // g_MacroEditor
MacroRecord* MacroGeneratorRecord();  // g_MacroGenerator, filled by the generators

// ---- the editor --------------------------------------------------------------------
// Handles of the editor panel and of the new-macro popup; 0 while not loaded.
int MacroEditorPanel();
int MacroNewPanel();

// The editor's menu callback: shows the editor, loading it when none is open.
void MacroEdit(int menuBar, int menuItem, void* callbackData, int panel);
// Opens the editor and loads the macro file path into it.
void MacroFileLoadExternal(const char* path);
// Shows rec in the editor: rows, the two rings, the description, cell ranges.
void MacroTableLoad(MacroRecord* rec);
void MacroTableUpdateTable(MacroRecord* rec);
void MacroTableSetMinMax(MacroRecord* rec);
void MacroHeadingUpdate();
// Takes the table's rows into rec: 1; -1 the table cannot be read, -2 it is
// empty, -3 a cell cannot be read, -4 more rows than a macro holds (rec unchanged).
int MacroTableReFormat(MacroRecord* rec);
// Paints every row's out-of-range angles yellow, the others white; 1.
int MacroTableValid();
int MacroCellValid(int row);
