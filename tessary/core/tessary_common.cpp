/*
 * Gathers the program's shared services: debug and error logging, local date and time texts, path
 * splitting and joining, process launching, the delay that keeps events running, and the
 * measurement-data panel. The debug log's path and flag, and the delay's remaining time and kill
 * flag, are file-wide state. DebugLog_Add writes only after a path of at least three characters is
 * set. __DelayMilliSecondsKILL ends a running __DelayMilliSeconds when called from an event
 * handled inside its loop. Several text helpers return static buffers that the next call
 * overwrites, so callers copy the text before calling again.
 */
#include "tessary_common.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdarg>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "kvmath/array_math.h"
#include "platform/ui/ui.h"
#include "platform/win/app_data.h"
#include "platform/win/locale.h"
#include "platform/win/time.h"
#include "tessary_panels.h"
#include "tessary_userinterface.h"

extern char **environ;

namespace {

// An empty path, or one shorter than three characters, turns logging off; DebugDumpEnable
// overwrites it with the log file in the program folder.
char g_DebugLogPath[kDebugLogPathSize];
// Flipped by DebugDumpEnable and reported by DebugDumpEnabled; DebugLog_Add does not read it.
int g_DebugDumpEnabled = 0;
// Milliseconds the running delay still has; updated once per slice for __DelayRemaining.
int g_DelayRemaining = 0;
// Set by __DelayMilliSecondsKILL from events processed inside the delay loop; volatile so each
// loop test rereads it.
volatile int g_DelayKill = 0;

// A relative name, so the error log lands in the process's working folder.
constexpr const char kErrorLogName[] = "Feathra.err";
constexpr const char kDebugLogName[] = "Tessarydebug.txt";
constexpr const char kHelpFileName[] = "Tessary.chm";
constexpr const char kMainPanelFile[] = "Tessary UserInterface.uir";
constexpr int kDelaySliceMs = 100;
constexpr int kUiRuntimeVersion = 100;

// snprintf always terminates and cuts at size - 1; a null text copies as empty, and a null out is
// skipped.
void CopyBounded(char *out, size_t size, const char *text) {
  if (out) std::snprintf(out, size, "%s", text ? text : "");
}

// Both separators count, so paths written with backslashes split as well.
bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Writes "<text>\r\n"-less bytes: the callers give the whole line.
void AppendToFile(const char *path, const char *text) {
  std::FILE *f = std::fopen(path, "ab");
  if (!f) return;
  std::fputs(text, f);
  std::fclose(f);
}

win::SYSTEMTIME LocalNow() {
  win::SYSTEMTIME st{};
  win::GetLocalTime(&st);
  return st;
}

std::string ProgramFolder() {
  std::string folder;
  if (!win::GetStationFolder(win::StationFolder::Program, true, &folder)) return {};
  return folder;
}

// The folder a set-up box names, or the program's folder for a short text.
const char *DefaultPathFromBox(int control) {
  static char folder[kMaxPathName];
  std::string line;
  int lines = 0;
  // Without a set-up panel the line stays empty and the program folder is used.
  const int panel = GetPanelHandle(TessaryPanel::Setup);
  if (panel > 0 && ui::GetNumTextBoxLines(panel, control, &lines) >= 0 && lines > 0)
    ui::GetTextBoxLine(panel, control, 0, &line);
  // A first line shorter than five characters, including none, falls back to the program folder:
  // "/tmp" (4) is replaced, "/data" (5) is kept.
  CopyBounded(folder, sizeof folder, line.size() < 5 ? ProgramFolder().c_str() : line.c_str());
  return folder;
}

}  // namespace

// ---- logs ---------------------------------------------------------------------

void DebugLog_Initialize(const char *path) {
  g_DebugLogPath[0] = '\0';
  DebugLog_SetFileName(path);
}

void DebugLog_SetFileName(const char *path) { CopyBounded(g_DebugLogPath, sizeof g_DebugLogPath, path); }

void DebugLog_Clear() {
  // Paths under three characters mean logging is off; "wb" truncates the file to zero length.
  if (std::strlen(g_DebugLogPath) < 3) return;
  if (std::FILE *f = std::fopen(g_DebugLogPath, "wb")) std::fclose(f);
}

void DebugLog_Add(const char *sourceModule, int line, const char *text) {
  if (std::strlen(g_DebugLogPath) < 3) return;
  // The file is opened and closed for each entry, so every line is flushed before the call
  // returns.
  std::FILE *f = std::fopen(g_DebugLogPath, "ab");
  if (!f) return;
  // Each line reads "MM-DD-YYYY HH:MM:SS (module line)   text" with a CR LF ending.
  std::fprintf(f, "%s %s (%s %d)   %s\r\n", __DateStr(), __TimeStr(), sourceModule ? sourceModule : "", line,
               text ? text : "");
  std::fclose(f);
}

void DebugDumpEnable(int, int, void *, int) {
  // Each call flips the flag; only turning it on points the log at the program folder and empties
  // the file.
  g_DebugDumpEnabled = !g_DebugDumpEnabled;
  if (!g_DebugDumpEnabled) return;
  std::snprintf(g_DebugLogPath, sizeof g_DebugLogPath, "%s/%s", ProgramFolder().c_str(), kDebugLogName);
  DebugLog_Clear();
}

void DebugLog_Addf(const char *sourceModule, int line, const char *format, ...) {
  char text[512];
  {
    // The guard lasts only while formatting, so numbers get a decimal point whatever the
    // operator's locale.
    win::NumericLocaleGuard guard;
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
  }
  DebugLog_Add(sourceModule, line, text);
}

const char *DebugLogPath() { return g_DebugLogPath; }
int DebugDumpEnabled() { return g_DebugDumpEnabled; }

void AppendToErrorLog(const char *text) { AppendToFile(kErrorLogName, text ? text : ""); }

void AppendToErrorLogInt(ErrorLogFormat format, int value) {
  char text[256];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  // ErrorLogFormat's consteval constructor has already checked that the format holds exactly one
  // integer conversion, so value matches it.
  std::snprintf(text, sizeof text, format.text(), value);
#pragma GCC diagnostic pop
  AppendToErrorLog(text);
}

// ---- date and time ------------------------------------------------------------

const char *Common_GetFormatedDateTimeStr() {
  static char text[64];
  const auto st = LocalNow();
  // Two spaces separate the date and the time: "YYYY-MM-DD  HH:MM:SS".
  std::snprintf(text, sizeof text, "%04d-%02d-%02d  %02d:%02d:%02d", st.wYear, st.wMonth, st.wDay, st.wHour,
                st.wMinute, st.wSecond);
  return text;
}

int DateTodaysFormatted(char *out) {
  const auto st = LocalNow();
  // The returned count includes the trailing newline, so out must have room for it.
  return std::sprintf(out, "%d-%02d-%02d\n", st.wYear, st.wMonth, st.wDay);
}

int TimeFormatted(char *out) {
  const auto st = LocalNow();
  return std::sprintf(out, "%02d:%02d:%02d", st.wHour, st.wMinute, st.wSecond);
}

// Any null output is skipped.
void __GetSystemDate(int *month, int *day, int *year) {
  const auto st = LocalNow();
  if (month) *month = st.wMonth;
  if (day) *day = st.wDay;
  if (year) *year = st.wYear;
}

void __GetSystemTime(int *hour, int *minute, int *second) {
  const auto st = LocalNow();
  if (hour) *hour = st.wHour;
  if (minute) *minute = st.wMinute;
  if (second) *second = st.wSecond;
}

const char *__DateStr() {
  static char text[32];
  const auto st = LocalNow();
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", st.wMonth, st.wDay, st.wYear);
  return text;
}

const char *__TimeStr() {
  static char text[32];
  const auto st = LocalNow();
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", st.wHour, st.wMinute, st.wSecond);
  return text;
}

// ---- paths and files ----------------------------------------------------------

void __SplitPath(const char *path, char *drive, char *folder, char *fileName) {
  const std::string p = path ? path : "";
  size_t cut = 0;
  // cut ends just past the last separator; with none it stays 0 and the whole text is the file
  // name. "a/b\c.txt" gives folder "a/b\" and file "c.txt".
  for (size_t i = 0; i < p.size(); ++i)
    if (IsSeparator(p[i])) cut = i + 1;
  CopyBounded(drive, kMaxDriveName, "");
  CopyBounded(folder, kMaxDirName, p.substr(0, cut).c_str());
  CopyBounded(fileName, kMaxFileName, p.substr(cut).c_str());
}

void FileNameFromFullPath(const char *path, char *name) { __SplitPath(path, nullptr, nullptr, name); }

void CreateShortFileNameinTextEdit(int srcPanel, int srcControl, int dstPanel, int dstControl) {
  std::string line;
  int lines = 0;
  if (ui::GetNumTextBoxLines(srcPanel, srcControl, &lines) >= 0 && lines > 0)
    ui::GetTextBoxLine(srcPanel, srcControl, 0, &line);
  char name[kMaxFileName];
  // Only the source box's first line is used; an empty box gives an empty name.
  FileNameFromFullPath(line.c_str(), name);
  ui::ResetTextBox(dstPanel, dstControl, name);
}

int FileDirectoryFromFullPath(const char *path, char *out) {
  char drive[kMaxDriveName], folder[kMaxDirName];
  __SplitPath(path, drive, folder, nullptr);
  // The drive is always empty, so this is the folder with its trailing separator.
  return std::sprintf(out, "%s%s", drive, folder);
}

int __GetProjectDir(char *dir) {
  const std::string folder = ProgramFolder();
  CopyBounded(dir, kMaxPathName, folder.c_str());
  // -1 when the program folder is not known; dir then holds an empty text.
  return folder.empty() ? -1 : 0;
}

const char *__GetProjectDir_() {
  static char dir[kMaxPathName];
  __GetProjectDir(dir);
  return dir;
}

int __GetModuleDir(void *, char *dir) { return __GetProjectDir(dir); }

const char *__PathNameOnly(const char *path) {
  static char name[kMaxFileName];
  static const char kEmpty[] = "";
  // A null path, or one shorter than three characters, gives a shared empty text instead of the
  // buffer.
  if (!path || std::strlen(path) < 3) return kEmpty;
  FileNameFromFullPath(path, name);
  return name;
}

int __MakePathname(const char *folder, const char *fileName, char *pathOut) {
  std::string path = folder ? folder : "";
  // A separator is added only when the folder lacks one: "data" and "data/" with "x.csv" both give
  // "data/x.csv"; an empty folder gives the bare file name.
  if (!path.empty() && !IsSeparator(path.back())) path += '/';
  path += fileName ? fileName : "";
  CopyBounded(pathOut, kMaxPathName, path.c_str());
  // Always 0; a result longer than kMaxPathName - 1 characters is cut.
  return 0;
}

int __MakeDir(const char *path) {
  if (!path || !*path) return -1;
  if (mkdir(path, 0777) == 0) return 0;
  // -9 lets a caller tell a folder that already exists from a real failure.
  return errno == EEXIST ? -9 : -1;
}

int __LaunchExecutable(const char *program, const std::vector<std::string> &arguments) {
  return LaunchExecutable(program, arguments, nullptr);
}

int LaunchExecutable(const char *program, const std::vector<std::string> &arguments, int *pidOut) {
  struct stat st {};
  // Only absolute paths are accepted: posix_spawn, unlike posix_spawnp, does not search PATH.
  if (!program || program[0] != '/') return -EINVAL;
  if (stat(program, &st) != 0) return -errno;
  // Directories and files without execute permission are refused before spawning.
  if (!S_ISREG(st.st_mode) || access(program, X_OK) != 0) return -EACCES;
  std::vector<char *> argv;
  // argv[0] is the program path; the pointers refer to the caller's strings, which outlive
  // posix_spawn.
  argv.push_back(const_cast<char *>(program));
  for (const auto &a : arguments) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // The child inherits this process's environment.
  const int rc = posix_spawn(&pid, program, nullptr, nullptr, argv.data(), environ);
  // posix_spawn returns its error number instead of setting errno, hence -rc.
  if (rc != 0) return -rc;
  if (pidOut) *pidOut = pid;
  // The program never waits for what it starts; a waiter per child reaps it.
  std::thread([pid] {
    int status = 0;
    // Retried only on EINTR; any other waitpid failure ends the thread too.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return 0;
}

int __GetCVIVersion() { return kUiRuntimeVersion; }

const char *GetDefaultDataPath() { return DefaultPathFromBox(SETUPPANEL_DATAPATH); }
const char *GetDefaultCalibrationPath() { return DefaultPathFromBox(SETUPPANEL_CALIBRATIONPATH); }

// Unlike the data and calibration folders, this one never reads a set-up box.
const char *GetDefaultStandardPath() {
  static char folder[kMaxPathName];
  CopyBounded(folder, sizeof folder, ProgramFolder().c_str());
  return folder;
}

// ---- other helpers ------------------------------------------------------------

void StripEndWhitespace(char *text) {
  if (!text) return;
  size_t n = std::strlen(text);
  while (n > 1 && std::isspace(static_cast<unsigned char>(text[n - 1]))) text[--n] = '\0';
}

void StripLeadingWhitespace(char *text) {
  if (!text) return;
  // Compacts in place and drops white space anywhere in the text: " a b " becomes "ab".
  char *out = text;
  for (const char *p = text; *p; ++p)
    if (!std::isspace(static_cast<unsigned char>(*p))) *out++ = *p;
  *out = '\0';
}

void DelayMilliSecondsPlain(unsigned ms) { win::Sleep(ms); }

void __DelayMilliSeconds(int ms) {
  // Resetting the flag means a kill requested before this call has no effect.
  g_DelayKill = 0;
  g_DelayRemaining = ms;
  int remaining = ms;
  // Works in 100 ms slices with events processed after each, until 100 ms or less remain. For 250
  // ms, slices at 250 and 150 leave 50, which is then slept in one piece.
  while (remaining > kDelaySliceMs && !g_DelayKill) {
    const double start = GetCurrentSystemTime();
    DelayMilliSecondsPlain(kDelaySliceMs);
    ui::ProcessDrawEvents();
    ui::ProcessSystemEvents();
    // The clock counts whole milliseconds: rounding keeps a slice of exactly
    // 100 ms from reading as 99.99999. Across midnight the difference is
    // negative and the slice counts as 99.
    const long elapsed = std::lround((GetCurrentSystemTime() - start) * 1000.0);
    // A slice measured under 100 ms counts as 99, so the loop still ends. A longer slice counts
    // its real length, which includes the time spent handling events.
    remaining -= elapsed > 0 && elapsed >= kDelaySliceMs ? static_cast<int>(elapsed) : 99;
    g_DelayRemaining = remaining;
  }
  // A killed delay skips the rest of its time.
  if (remaining > 0 && !g_DelayKill) DelayMilliSecondsPlain(static_cast<unsigned>(remaining));
}

void __DelayMilliSecondsKILL() { g_DelayKill = 1; }

int __DelayRemaining() { return g_DelayRemaining; }

// The program does not switch the operator's display off.
void TurnMonitorOff(int) {}

int GetPanelSizeInfo(int panel, PanelSizeInfo *record) {
  if (!record) return -1;
  int width = 0, height = 0;
  // A failed width query returns its error; the height query's result is not checked.
  const int rc = ui::GetPanelAttribute(panel, ui::Attr::Width, &width);
  if (rc < 0) return rc;
  ui::GetPanelAttribute(panel, ui::Attr::Height, &height);
  record->width = width;
  record->height = height;
  return 0;
}

PanelSizeInfo *SetPanelSizeInfo(PanelSizeInfo *record) { return record; }

std::string DocumentOpener() {
  const char *path = std::getenv("PATH");
  // Without PATH, "/usr/bin:/bin" is searched.
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  // start <= size visits a trailing empty entry; empty and relative entries are skipped.
  while (start <= dirs.size()) {
    const size_t end = dirs.find(':', start);
    const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!dir.empty() && dir[0] == '/') {
      const std::string candidate = dir + "/xdg-open";
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return {};
}

int Help(int) {
  const std::string file = ProgramFolder() + "/" + kHelpFileName;
  struct stat st {};
  const std::string opener = DocumentOpener();
  // A missing file, no opener and a failed launch all give the same popup and -1; 0 only means the
  // opener started.
  if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || opener.empty() ||
      __LaunchExecutable(opener.c_str(), {file}) != 0) {
    ui::MessagePopup("Help File Error", "Error occured attempting to open Help File");
    return -1;
  }
  return 0;
}

void HelpContents(int, int, void *, int) { Help(0); }

int saveDataCollection(const char *path, const char *title1, const char *title2, const char *valueTitle,
                       const float *values, const char (*timeStamps)[64], int count) {
  // A null path is reported like a file that cannot be opened.
  std::FILE *f = path ? std::fopen(path, "wb") : nullptr;
  if (!f) {
    ui::MessagePopup("File Error", "Unable to open selected file to write Sablometer data collection to.");
    return -1;
  }
  // Held to the end of the function, so %.5e writes a decimal point.
  win::NumericLocaleGuard c;
  std::fprintf(f, "%s\r\n", title1 ? title1 : "");
  std::fprintf(f, "%s\r\n", title2 ? title2 : "");
  std::fprintf(f, "%s,%s\r\n", "Data TimeStamp", valueTitle ? valueTitle : "");
  // Rows are written only when both arrays are given; count must not exceed either array.
  for (int i = 0; i < count && values && timeStamps; ++i) {
    char stamp[65];
    // %.64s reads at most 64 bytes, so a stamp that fills its slot with no terminator still
    // prints.
    std::snprintf(stamp, sizeof stamp, "%.64s", timeStamps[i]);
    // Each row reads, e.g., "stamp,1.23000e-03," with a trailing comma.
    std::fprintf(f, "%s,%.5e,\r\n", stamp, static_cast<double>(values[i]));
  }
  std::fclose(f);
  return 1;
}

// ---- the measurement-data panel ---------------------------------------------------

void ViewMeasurementDataInMemory(int, int, void *, int) { DataDump_DisplayPanel(); }

int DataDump_DisplayPanel() {
  int handle = GetPanelHandle(TessaryPanel::DataDump);
  // A handle below 1 means no panel yet; it is loaded once and kept until DataDump_ClosePanel.
  if (handle < 1) {
    handle = ui::LoadPanel(g_PanelParent, kMainPanelFile, DATAPNL);
    if (handle < 0) return handle;
    SetPanelHandle(TessaryPanel::DataDump, handle);
  }
  return ui::DisplayPanel(handle);
}

void DataDump_ClosePanel() {
  const int handle = GetPanelHandle(TessaryPanel::DataDump);
  ui::HidePanel(handle);
  ui::DiscardPanel(handle);
  // Handle 0 makes the next display load a new panel.
  SetPanelHandle(TessaryPanel::DataDump, 0);
}

int DataDumpDone(int, int, int event, void *, int, int) {
  if (event == ui::event::Commit) DataDump_ClosePanel();
  return 0;
}

std::string TextBoxFirstLine(int panel, int control) {
  std::string line;
  int lines = 0;
  if (ui::GetNumTextBoxLines(panel, control, &lines) >= 0 && lines > 0) ui::GetTextBoxLine(panel, control, 0, &line);
  return line;
}
