#pragma once
// State and helpers the commands of KvMathCmd share: the report buffer, the
// option lookup, the loaded-file table, the folder reader, the re-merge of a
// logged dynamic-range-extension series and the NVIS table.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kvmath/spectral_records.h"

namespace kvmath::cmd {

// Appends one formatted line (at most 4095 characters) to the report when it
// fits; nothing happens outside a command.
void Report(const char* format, ...) __attribute__((format(printf, 1, 2)));

// printf-style text with "." as the decimal point whatever the locale.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The command line being run.
std::string_view CommandText();

// The value of option `key` (with its '=') in the command line, or `fallback`;
// reported as "Using:key[value]".
std::string Option(std::string_view key, std::string_view fallback);
double OptionReal(std::string_view key, std::string_view fallback);
// A value a:b:c as count reals; missing items are 0.
std::vector<double> ValueList(std::string_view value, size_t count);

struct Slot {
    std::unique_ptr<SpectralFile> file;
    SpectralFileInfo info{};
    double nominal = 0.0;
    double key = 0.0;
};

constexpr size_t kMaxSlots = 1024;
std::vector<Slot>& Table();
void EmptyTable();
// Sorted by ascending key value, ties by the record's point count.
void SortTable();

// Reads the ".csv" files of a folder (a path ending in '/'), skipping those that
// cannot be read; flag bit 0 puts nominal wavelength, integration time and line
// number in place of start, end and point count. Reports as the commands do.
// The number of files read; -1 the folder cannot be listed; -2 no file of it
// could be read. Commands stop on a negative result.
int ReadFolder(const std::string& folder, int flag);

// The nominal wavelength and line number that a line file's name carries.
double NominalWavelength(std::string_view name);
int LineNumber(std::string_view name);

// Re-merges the logged series of a data file into `record` and writes the
// result beside it; DREprocess's result, -1 without a log folder, -99 no memory.
int ReMergeLoggedSeries(const char* path, SpectralFile& record);

// The stem of an output name: the path with its file name cut at the first '.'.
std::string OutputStem(std::string_view path);

// A fresh zeroed spectral record on the heap.
std::unique_ptr<SpectralFile> NewRecord();

// NVIS table: 481 rows (450 .. 930 nm by 1 nm) by 16 columns.
constexpr int kNvisRows = 481;
constexpr int kNvisColumns = 16;
struct NvisTable {
    double value[kNvisRows][kNvisColumns];
    std::string name[kNvisColumns];
};
NvisTable& Nvis();
void ClearNvis();
// 1; -3 column already named; -1 not readable as a version-2 file; -2 fewer
// than 96 points in 450 .. 930 nm.
int LoadNvisColumn(const char* path, int column);
// Linear interpolation of an NVIS column at a wavelength, holding the end rows.
double NvisAt(int column, double wavelength);

// The commands.
void CommandSLinterpolate();
void CommandSLC2();
void CommandSLMcorrect();
void CommandSLRcorrect();
void CommandSLFilter();
void CommandNVISab();

}  // namespace kvmath::cmd
