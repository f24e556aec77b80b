#pragma once
// The photoreceptor calibration files: headlamp ".clh", Procedure A ".clA" and
// Procedure B ".clB". Text, one value a line: the program's name and version
// (never read back), then the calibration's values in a fixed order per type.
// This is the pure codec; the calibration panel reads and writes the files.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

enum CalibrationType : int { kCalHeadlamp = 0, kCalProcedureA = 1, kCalProcedureB = 2 };

// One calibration as its file holds it. The headlamp uses the texts, the
// standard and the measured value; Procedure A the texts, the distance and the
// measured value; Procedure B all fields.
struct CalibrationRecord {
    std::string date, description, standardId;
    int geometry = 0;     // Procedure B: the angle system it was made in, not applied
    int measureUnit = 0;  // Procedure B: 0 RI, 1 RA, 2 RL
    float standardValue = 0, measuredValue = 0;
    float distance = 0;                                  // m
    float sampleArea = 0;                                // m^2, of the standard
    float alpha = 0, beta1 = 0, beta2 = 0, epsilon = 0;  // degrees
};

// A line is read in pieces of at most this many characters; the rest of a
// longer line reads as the next line.
inline constexpr size_t kCalibrationLineChars = 254;
// Text values are written cut to this many characters, so they read back whole.
inline constexpr size_t kCalibrationTextChars = 99;
// The most lines a calibration file has (Procedure B).
inline constexpr size_t kCalibrationFileLines = 15;
// Written for an empty text.
inline constexpr const char kCalibrationNoText[] = "(NONE)";

// The first `maxLines` lines of a file's bytes, split at LF or CR LF.
std::vector<std::string> SplitCalibrationLines(std::string_view bytes, size_t maxLines = kCalibrationFileLines);
// The lines of a file of `type` into *out, reals rounded to single precision.
// 1; -1 for another type, a missing line, or a standard value, measured value,
// distance or (Procedure B) sample area below 1e-9: *out is then untouched.
int ParseCalibrationLines(int type, const std::vector<std::string>& lines, CalibrationRecord* out);
// The file of `type` with CR LF lines; empty for another type.
std::string FormatCalibrationFile(int type, const CalibrationRecord& record);
