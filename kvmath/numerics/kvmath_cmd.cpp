// The text-command processor: dispatch, report buffer, options, the loaded-file
// table with its folder reader, the re-merge of logged DRE series, and the DRE
// and SDFMat commands.
#include "kvmath/kvmath_cmd.h"

#include <locale.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>

#include "files/text_file.h"
#include "kvmath/dre_merge.h"
#include "kvmath/spectral_files.h"
#include "kvmath/stray_light.h"
#include "numerics/command_internal.h"
#include "numerics/settings_items.h"
#include "platform/win/find_files.h"

namespace kvmath::cmd {

namespace {

// Longest formatted line kept by Report and Format; their buffers have one more char for the
// terminator, and longer output is cut to this.
constexpr size_t kLineChars = 4095;
// Option values and the DRE folder path are cut to this many characters.
constexpr size_t kOptionChars = 1023;
// Step files of a logged series: written by the sensor interface as
// <folder>DRELOG\<name>DRE<n>.csv, slot 0 holding the earlier merge result.
constexpr const char* kLogFolder = "DRELOG/";
// At most this many step files, DRE0 to DRE15, are read; reading stops at the first that cannot be
// read.
constexpr int kLogSteps = 16;
// A largest count in step 1 above this is reported as a warning.
constexpr double kLeastMaxWarning = 40000.0;

// The caller's buffer during one KvMathCmd call; length stays below capacity so a terminator
// always fits.
struct ReportBuffer {
    char* out = nullptr;
    size_t capacity = 0;
    size_t length = 0;
};
ReportBuffer g_report;
// Full text of the current command, searched by Option for its keywords.
std::string g_command;

// Made once, on first use. Report and Format switch the thread to it so that numbers print with a
// decimal point whatever locale the caller set.
locale_t CLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// Folds ASCII letters only, so command names compare the same in any locale.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

// Writes text at the start of out, replacing the report, cut to fit.
void ReplaceReport(const std::string& text) {
    if (!g_report.out || g_report.capacity == 0) return;
    // Keeps room for the terminator: with capacity 8, a 20-character text stores its first 7.
    const size_t n = std::min(text.size(), g_report.capacity - 1);
    std::memcpy(g_report.out, text.data(), n);
    g_report.out[n] = '\0';
    g_report.length = n;
}

void Help(std::initializer_list<const char*> lines) {
    for (const char* l : lines) Report("%s", l);
}

// Reads every file of <path>/DRELOG/ with the folder reader's flag 1. It scales the first 1024
// values of each to counts per second (1000 / itms) and averages them over all 1024 and over
// pixels 650 to 899. It then empties the table.
void CommandDRE() {
    std::string folder = Option("path=", "dretest");
    // A separator is added only when missing, so "dretest" and "dretest/" both lead to
    // "dretest/DRELOG/".
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
    folder += kLogFolder;
    if (folder.size() > kOptionChars) folder.resize(kOptionChars);
    // ReadFolder has already reported why it failed.
    if (ReadFolder(folder, 1) < 0) return;
    Report("i,wlnm,scan,itms,wavg,wravg\n");
    std::vector<Slot>& table = Table();
    for (size_t i = 0; i < table.size(); ++i) {
        SpectralFile& f = *table[i].file;
        // The folder reader put the integration time and the line number in place
        // of the end wavelength and the point count.
        const double itms = f.endWavelength;
        const int line = static_cast<int>(f.pointCount);
        // A zero integration time gives scale 0, so the values become 0 instead of being divided
        // by zero; with itms 30000 the scale is 1/30.
        const double scale = itms != 0.0 ? 1000.0 / itms : 0.0;
        double window = 0.0, full = 0.0;
        for (int p = 0; p < 1024; ++p) {
            f.value[p] = static_cast<float>(f.value[p] * scale);
            full += f.value[p];
            if (p >= 650 && p < 900) window += f.value[p];
        }
        window /= 250.0;
        full /= 1024.0;
        // Only files with an integration time of exactly 30000 and a nonzero line number are
        // printed; the others are still scaled.
        if (itms == 30000.0 && line != 0)
            Report("%.4d,%05.1f,%.2d,%8.1f,%+e,%+e,%f,%f\n", static_cast<int>(i), table[i].nominal, line, itms,
                   full, window, table[i].nominal, full != 0.0 ? window / full : 0.0);
    }
    // Emptied so that the next command does not find these altered records.
    EmptyTable();
}

void CommandSDFMat() {
    // With no config= keyword, GenerateSDFMatrix gets an empty string.
    const std::string config = Option("config=", "");
    GenerateSDFMatrix(config.c_str());
}

}  // namespace

// Formats in the C locale and appends to the report. A line longer than kLineChars is cut. A line
// that does not fit whole in the space left is dropped, not cut, so later shorter lines can still
// fit.
void Report(const char* format, ...) {
    if (!g_report.out || g_report.capacity == 0) return;
    char line[kLineChars + 1];
    va_list args;
    va_start(args, format);
    const locale_t previous = uselocale(CLocale());
    const int n = std::vsnprintf(line, sizeof line, format, args);
    // The thread's own locale comes back before returning, so the caller's formatting is
    // unchanged.
    uselocale(previous);
    va_end(args);
    if (n < 0) return;
    const size_t len = std::min(static_cast<size_t>(n), kLineChars);
    // The terminator needs a slot: with capacity 100 and length 90, a 10-character line is
    // dropped.
    if (g_report.length + len >= g_report.capacity) return;
    std::memcpy(g_report.out + g_report.length, line, len);
    g_report.length += len;
    g_report.out[g_report.length] = '\0';
}

// Same formatting and cut as Report, returned as a string instead; a formatting error gives an
// empty string.
std::string Format(const char* format, ...) {
    char line[kLineChars + 1];
    va_list args;
    va_start(args, format);
    const locale_t previous = uselocale(CLocale());
    const int n = std::vsnprintf(line, sizeof line, format, args);
    uselocale(previous);
    va_end(args);
    return n < 0 ? std::string() : std::string(line, std::min(static_cast<size_t>(n), kLineChars));
}

std::string_view CommandText() { return g_command; }

// Searches the whole command text, with blanks and commas as separators. A keyword that is present
// but empty gives an empty value, not the fallback. Every value used is echoed as
// "Using:key[value]", so the report records the settings.
std::string Option(std::string_view key, std::string_view fallback) {
    bool found = false;
    const std::string_view v = FindSettingsValue(g_command, key, ItemSeparators::BlanksAndCommas, found);
    std::string value(found ? v : fallback);
    if (value.size() > kOptionChars) value.resize(kOptionChars);
    Report("Using:%.*s[%s]\n", static_cast<int>(key.size()), key.data(), value.c_str());
    return value;
}

double OptionReal(std::string_view key, std::string_view fallback) { return LeadingReal(Option(key, fallback)); }

// Colons become commas, so "525:550" can be split. Position i is looked up under the key i + 1,
// and keys not found leave 0.
std::vector<double> ValueList(std::string_view value, size_t count) {
    std::string commas(value);
    std::replace(commas.begin(), commas.end(), ':', ',');
    std::vector<double> out(count, 0.0);
    for (size_t i = 0; i < count; ++i) {
        bool found = false;
        const std::string key = std::to_string(i + 1);
        const std::string_view item = FindSettingsValue(commas, key, ItemSeparators::Commas, found);
        if (found) out[i] = LeadingReal(item);
    }
    return out;
}

std::vector<Slot>& Table() {
    // One table for the whole process: it outlives each call, and ReadFolder and the commands
    // empty it themselves.
    static std::vector<Slot> table;
    return table;
}

void EmptyTable() { Table().clear(); }

void SortTable() {
    // Sorted by key and then by point count, which after flag 1 holds the line number; the stable
    // sort keeps the read order of full ties.
    std::stable_sort(Table().begin(), Table().end(), [](const Slot& a, const Slot& b) {
        if (a.key != b.key) return a.key < b.key;
        return a.file->pointCount < b.file->pointCount;
    });
}

std::unique_ptr<SpectralFile> NewRecord() {
    auto r = std::make_unique<SpectralFile>();
    // Every byte of the record starts as zero, so fields the reader does not set read as 0.
    std::memset(r.get(), 0, sizeof(SpectralFile));
    return r;
}

double NominalWavelength(std::string_view name) { return LeadingReal(name); }

int LineNumber(std::string_view name) {
    if (name.size() < 4) return 0;
    const std::string_view stem = name.substr(0, name.size() - 4);
    size_t start = stem.size();
    while (start > 1 && stem[start - 1] >= '0' && stem[start - 1] <= '9') --start;
    return LeadingInt(stem.substr(start));
}

std::string OutputStem(std::string_view path) {
    // Everything up to the first dot of the file name; dots in folder names are kept, so
    // "a.b/scan.1.csv" gives "a.b/scan".
    const size_t sep = path.find_last_of("/\\");
    const size_t nameStart = sep == std::string_view::npos ? 0 : sep + 1;
    const size_t dot = path.find('.', nameStart);
    return std::string(path.substr(0, dot));
}

// Empties the table and lists folder + "*". Each readable CSV file is re-merged from its log
// series when one exists. It is kept only if its start, end and point count equal those of the
// first file kept. Returns -1 when the listing fails, -2 when no file was kept, and otherwise the
// count, with the table sorted.
int ReadFolder(const std::string& folder, int flag) {
    EmptyTable();
    Report("\n");
    const std::string pattern = folder + "*";
    std::vector<win::FoundFile> found;
    if (!win::FindFiles(pattern, found)) {
        Report("Input folder/files not found: [%s]\n", pattern.c_str());
        return -1;
    }
    std::vector<Slot>& table = Table();
    float refStart = 0.0f, refEnd = 0.0f, refCount = 0.0f;
    bool haveReference = false;
    for (const auto& entry : found) {
        // ".csv" may appear anywhere in the name, so "x.csv.bak" passes this test too.
        if (entry.isDirectory || entry.name.find(".csv") == std::string::npos) continue;
        if (table.size() >= kMaxSlots) break;
        const std::string path = win::PatternFolder(pattern) + entry.name;
        Slot slot;
        slot.file = NewRecord();
        // A file that cannot be read is skipped: its zeroed record would
        // otherwise become the reference and reject every good file.
        if (ReadSpectralFile2(path.c_str(), slot.file.get(), &slot.info) != 1) {
            Report("Input file cannot be read: [%s]\n", path.c_str());
            continue;
        }
        // The result is ignored: a file without a log series is kept with the values it was read
        // with.
        ReMergeLoggedSeries(path.c_str(), *slot.file);
        SpectralFile& f = *slot.file;
        if (!haveReference) {
            // The first file kept sets the calibration that later files must match, after its
            // re-merge.
            refStart = f.startWavelength, refEnd = f.endWavelength, refCount = f.pointCount;
            haveReference = true;
        } else if (f.startWavelength != refStart || f.endWavelength != refEnd || f.pointCount != refCount) {
            Report("Input file does not match previous file calibration: [%s]\n", path.c_str());
            continue;
        }
        slot.nominal = slot.key = NominalWavelength(entry.name);
        // The flag 1 fields are overwritten only after the comparison, so files are matched on
        // their real calibration; CommandDRE reads them back as the nominal wavelength,
        // integration time and line number.
        if (flag & 1) {
            f.startWavelength = static_cast<float>(slot.nominal);
            f.endWavelength = slot.info.integrationTimeMs;
            f.pointCount = static_cast<float>(LineNumber(entry.name));
        }
        table.push_back(std::move(slot));
    }
    Report("input files read=%d\n", static_cast<int>(table.size()));
    if (table.empty()) {
        Report("No readable input file: [%s]\n", pattern.c_str());
        return -2;
    }
    SortTable();
    return static_cast<int>(table.size());
}

// Looks for <folder>DRELOG/<name>DRE0.csv, DRE1.csv and so on, and loads consecutive steps into a
// zeroed DREScanRecord before asking DREprocess to merge them. Returns -99 when allocation fails,
// -1 without a DRELOG folder, and otherwise the DREprocess result.
int ReMergeLoggedSeries(const char* path, SpectralFile& record) {
    std::unique_ptr<DREScanRecord> dre(new (std::nothrow) DREScanRecord);
    if (!dre) return -99;
    std::memset(dre.get(), 0, sizeof(DREScanRecord));
    // A null or empty path is treated as "Latest".
    const std::string_view p = (path && *path) ? std::string_view(path) : std::string_view("Latest");
    const size_t sep = p.find_last_of("/\\");
    const std::string folder(sep == std::string_view::npos ? std::string_view() : p.substr(0, sep + 1));
    std::string name(sep == std::string_view::npos ? p : p.substr(sep + 1));
    if (const size_t dot = name.rfind('.'); dot != std::string::npos) name.resize(dot);
    std::string logFolder = folder + kLogFolder;
    // Backslashes become slashes before the folder test.
    std::replace(logFolder.begin(), logFolder.end(), '\\', '/');
    // The folder is looked at, not written to: a test file could replace a
    // file of the user's.
    std::error_code ec;
    if (!std::filesystem::is_directory(logFolder, ec)) return -1;

    const std::string prefix = logFolder + name;
    auto step = NewRecord();
    int last = -1;
    for (int n = 0; n < kLogSteps; ++n) {
        const std::string stepPath = prefix + "DRE" + std::to_string(n) + ".csv";
        SpectralFileInfo info{};
        if (ReadSpectralFile2(stepPath.c_str(), step.get(), &info) != 1) break;
        DREStep& slot = dre->step[n];
        // Each step is capped at DRE_STEP_VALUES points; pixelCount ends as the count of the last
        // step read.
        const int points = std::min(static_cast<int>(step->pointCount), DRE_STEP_VALUES);
        double largest = 0.0;
        for (int i = 0; i < points; ++i) {
            // Slot 0's spectrum stays as zeroed; from step 0 only its time, averages and largest
            // count are taken.
            if (n > 0) slot.spectrum[i] = step->value[i];
            largest = std::max(largest, static_cast<double>(step->value[i]));
        }
        slot.integrationTimeMs = info.integrationTimeMs;
        slot.averages = info.averages;
        slot.maxCounts = largest;
        dre->pixelCount = points;
        last = n;
    }
    // stepCount is the index of the last step read: DRE0 to DRE3 give 3, and none gives 0.
    dre->stepCount = std::max(last, 0);
    // When fewer than two steps were read, step 1 is still zero and no warning is given.
    if (dre->step[1].maxCounts > kLeastMaxWarning)
        Report("WARNING: [%s] least max=%f ITms=%f\n", prefix.c_str(), dre->step[1].maxCounts,
               static_cast<double>(dre->step[1].integrationTimeMs));
    const int result = DREprocess(7, dre.get());
    // Only a merge that succeeded replaces the data: other results leave slot 0
    // without a merged spectrum.
    if (result == DRE_MERGED) {
        const int points = std::min(dre->pixelCount, KV_MAX_POINTS);
        for (int i = 0; i < points; ++i) record.value[i] = static_cast<float>(dre->step[0].spectrum[i]);
        // The last four characters are replaced, so "a/550.csv" is written as "a/550redre.txt".
        std::string out(p.substr(0, p.size() >= 4 ? p.size() - 4 : 0));
        out += "redre.txt";
        WriteSpectralFile2(out.c_str(), &record);
    }
    return result;
}

}  // namespace kvmath::cmd

using namespace kvmath::cmd;

// Runs one text command, with its report going into out, and always returns 0. The callback keeps
// the item it is given as the command name and returns false. Names match without regard to ASCII
// case.
extern "C" int KvMathCmd(const char* command, char* out, int capacity) {
    // With no usable buffer, nothing is run or written.
    if (!out || capacity <= 0) return 0;
    out[0] = '\0';
    // The report starts empty at the start of out for each call.
    g_report = {out, static_cast<size_t>(capacity), 0};
    g_command = command ? command : "";
    std::string name;
    kvmath::ForEachSettingsItem(g_command, [&](std::string_view item) {
        name.assign(item);
        return false;
    });
    try {
        if (name.empty()) {
            ReplaceReport("no function specified");
        } else {
            // The command name is echoed as option "1".
            Report("Using:%s[%s]\n", "1", name.c_str());
            auto is = [&](const char* n) { return EqualNoCase(name, n); };
            if (is("cmd?")) {
                Help({"Available commands:\n",
                      "SLinterpolate - Read stray light files from SLinterpolateinput and create interpolated files in "
                      "SLinterpolateoutput.\n",
                      "NVISab - compare two NVIS weighted input files.\n",
                      "SDFMat - generate stray light correction matrices.\n",
                      "Enter command name followed by '?' for additional details.\n",
                      "Output from these commands is saved to KvMathCommandLineLog.txt\n"});
            } else if (is("SLinterpolate?")) {
                Help({"Available keyword=default:\n", "outnminterval=.2 - output nm interpolation interval\n",
                      "vthreshold=.25 - centroid threshold as fraction of peak\n",
                      "vmaxnmdelta=2.5 - validation max centroid to file delta\n", "vminwidth=2 - validation min width\n",
                      "vmaxwidth=12 - validation max width\n"});
            } else if (is("SLinterpolate")) {
                CommandSLinterpolate();
            } else if (is("SLC2")) {
                CommandSLC2();
            } else if (is("SLMcorrect")) {
                CommandSLMcorrect();
            } else if (is("SLRcorrect")) {
                CommandSLRcorrect();
            } else if (is("SLFilter")) {
                CommandSLFilter();
            } else if (is("DRE")) {
                CommandDRE();
            } else if (is("NVISab")) {
                CommandNVISab();
            } else if (is("NVISab?")) {
                Help({"Available keyword=default:\n", "nvis=nvisa.csv - nvis weighting file\n",
                      "ina=ina.csv - input a: test file\n", "inb=inb.csv - input b: reference file\n",
                      "escale=525:550 - energy scaling wavelength range\n",
                      "escale=1000000:0 - energy scaling fixed factor\n"});
            } else if (is("SDFMat")) {
                CommandSDFMat();
            } else if (is("SDFMat?")) {
                Report("SDFMat config=name of configuration file\n");
            } else {
                // Cut to the buffer: a long command line must not run past it.
                ReplaceReport("invalid command [" + g_command + "]");
            }
        }
    } catch (const std::bad_alloc&) {
        Report("out of memory\n");
        // The table is emptied so that a half-filled table is not left for the next call.
        EmptyTable();
    }
    // Cleared so that Report outside a call writes nothing into a buffer the caller may since have
    // freed.
    g_report = {};
    return 0;
}
