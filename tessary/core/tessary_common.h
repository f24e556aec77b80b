#pragma once
// Small services every module of the program uses: the debug and error logs,
// date and time texts, file-name and folder helpers, white-space trimming, the
// delay that keeps the user interface alive, the default folders of the set-up
// panel, the help file and the panel of measurement data in memory.
#include <string>
#include <vector>

// ---- logs -------------------------------------------------------------------
inline constexpr int kDebugLogPathSize = 512;
void DebugLog_Initialize(const char *path);
// Keeps at most kDebugLogPathSize - 1 characters of the path.
void DebugLog_SetFileName(const char *path);
void DebugLog_Clear();
void DebugLog_Add(const char *sourceModule, int line, const char *text);
// DebugLog_Add of a printf-style text (numbers with a decimal point), cut at 511 characters.
void DebugLog_Addf(const char *sourceModule, int line, const char *format, ...) __attribute__((format(printf, 3, 4)));
// Help > Debug Dump Enabled.
void DebugDumpEnable(int menuBar, int menuItem, void *callbackData, int panel);
const char *DebugLogPath();
int DebugDumpEnabled();

// "Feathra.err" in the working folder; the text is written as it is.
void AppendToErrorLog(const char *text);

// The format of AppendToErrorLogInt must be a literal of the program with one
// integer conversion: anything else does not compile.
class ErrorLogFormat {
 public:
  consteval ErrorLogFormat(const char *format) : text_(format) {
    int conversions = 0;
    for (const char *p = format; *p; ++p) {
      if (*p != '%') continue;
      ++p;
      if (*p == '%') continue;
      while (*p == '-' || *p == '+' || *p == ' ' || *p == '0' || *p == '#') ++p;
      while (*p >= '0' && *p <= '9') ++p;
      if (*p == '.') {
        ++p;
        while (*p >= '0' && *p <= '9') ++p;
      }
      if (*p != 'd' && *p != 'i' && *p != 'x' && *p != 'X' && *p != 'u' && *p != 'o' && *p != 'c')
        throw "AppendToErrorLogInt: the format may hold only integer conversions";
      ++conversions;
    }
    if (conversions != 1) throw "AppendToErrorLogInt: the format needs exactly one conversion";
  }
  const char *text() const { return text_; }

 private:
  const char *text_;
};
void AppendToErrorLogInt(ErrorLogFormat format, int value);

// ---- date and time ------------------------------------------------------------
const char *Common_GetFormatedDateTimeStr();
int DateTodaysFormatted(char *out);  // "%d-%02d-%02d\n": the line break is part of it
int TimeFormatted(char *out);
void __GetSystemDate(int *month, int *day, int *year);
void __GetSystemTime(int *hour, int *minute, int *second);
const char *__DateStr();  // "MM-DD-YYYY"
const char *__TimeStr();  // "HH:MM:SS"

// ---- paths and files ----------------------------------------------------------
// Buffer sizes of the path parts, terminator included.
inline constexpr int kMaxDriveName = 3;
inline constexpr int kMaxDirName = 260;
inline constexpr int kMaxFileName = 260;
inline constexpr int kMaxPathName = 512;

// Splits a path at its last "/" or "\": the drive is always empty on this
// system, the folder keeps its trailing separator. Any output may be null;
// each is cut to its buffer size above.
void __SplitPath(const char *path, char *drive, char *folder, char *fileName);
void FileNameFromFullPath(const char *path, char *name);
void CreateShortFileNameinTextEdit(int srcPanel, int srcControl, int dstPanel, int dstControl);
int FileDirectoryFromFullPath(const char *path, char *out);
// The program's folder, <station root>/tessary, made when missing.
int __GetProjectDir(char *dir);
const char *__GetProjectDir_();
int __GetModuleDir(void *module, char *dir);
const char *__PathNameOnly(const char *path);
int __MakePathname(const char *folder, const char *fileName, char *pathOut);
// 0 made, -9 exists already, other negatives failures.
int __MakeDir(const char *path);
// Starts an executable (an absolute path to an executable file) with its
// arguments, without a shell and without waiting; 0, or a negative errno.
// Every child started is reaped when it ends.
int __LaunchExecutable(const char *program, const std::vector<std::string> &arguments);
int __GetCVIVersion();

const char *GetDefaultDataPath();
const char *GetDefaultCalibrationPath();
const char *GetDefaultStandardPath();

// ---- other helpers ------------------------------------------------------------
void StripEndWhitespace(char *text);      // never removes the first character
void StripLeadingWhitespace(char *text);  // removes every white-space character
void __DelayMilliSeconds(int ms);
void __DelayMilliSecondsKILL();
int __DelayRemaining();
void TurnMonitorOff(int off);

struct PanelSizeInfo {
  int panel;
  int reserved;
  int width;
  int height;
};
int GetPanelSizeInfo(int panel, PanelSizeInfo *record);
PanelSizeInfo *SetPanelSizeInfo(PanelSizeInfo *record);

// The desktop's document opener (xdg-open) found on the search path; empty
// when there is none.
std::string DocumentOpener();
int Help(int topic);
void HelpContents(int menuBar, int menuItem, void *callbackData, int panel);

// Time stamps of a data collection: 64 characters each.
int saveDataCollection(const char *path, const char *title1, const char *title2, const char *valueTitle,
                       const float *values, const char (*timeStamps)[64], int count);

// ---- the measurement-data panel ---------------------------------------------------
void ViewMeasurementDataInMemory(int menuBar, int menuItem, void *callbackData, int panel);
int DataDump_DisplayPanel();
void DataDump_ClosePanel();
int DataDumpDone(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);

// The program's millisecond wait without event processing.
void DelayMilliSecondsPlain(unsigned ms);

// __LaunchExecutable, also giving the child's process id.
int LaunchExecutable(const char *program, const std::vector<std::string> &arguments, int *pidOut);

// The first line of a text box; empty when it holds none.
std::string TextBoxFirstLine(int panel, int control);
