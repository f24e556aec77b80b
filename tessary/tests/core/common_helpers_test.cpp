/*
 * Checks the shared helpers against fixed cases: path splitting and joining, whitespace stripping,
 * the program folder and the default data and calibration paths read from the setup panel,
 * clock-formatted dates and times, sliced delays, the debug and error logs, the data-collection
 * CSV writer, the process launcher, the help popup and the data-dump panel. Tests that touch files
 * first create a TestFolder, which the program folder then points into. UtcZone and SteppedClock
 * pin the time the helpers read. Popups are answered by an installed script whose log the tests
 * inspect, and each test that installs the script removes it at the end.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "platform/ui/script.h"
#include "platform/ui/ui.h"
#include "tessary_common.h"
#include "tessary_panels.h"
#include "tessary_userinterface.h"
#include "test_clock.h"
#include "test_folder.h"

namespace {

// Each case goes through both __SplitPath and FileDirectoryFromFullPath, which must agree on the
// folder part including its trailing separator. For example, "/data/scans/run1.csv" gives the
// folder "/data/scans/" and the name "run1.csv". Backslash paths split the same way.
TEST(PathHelpers, SplitAndJoin) {
  struct Case {
    const char *path, *folder, *name;
  };
  const Case cases[] = {
      {"/data/scans/run1.csv", "/data/scans/", "run1.csv"},
      {"C:\\Tessary\\Macros\\m.csv", "C:\\Tessary\\Macros\\", "m.csv"},
      {"name.txt", "", "name.txt"},
      {"/data/", "/data/", ""},
      {"", "", ""},
  };
  for (const auto &c : cases) {
    // drive starts as "x", so seeing it come back empty proves __SplitPath writes it rather than
    // leaving it untouched.
    char drive[kMaxDriveName] = "x", folder[kMaxDirName], name[kMaxFileName], dir[kMaxPathName];
    __SplitPath(c.path, drive, folder, name);
    EXPECT_STREQ(drive, "") << c.path;
    EXPECT_STREQ(folder, c.folder) << c.path;
    EXPECT_STREQ(name, c.name) << c.path;
    // The return value is the length of the folder part: 12 for "/data/scans/", and 0 for a bare
    // name or an empty path.
    EXPECT_EQ(FileDirectoryFromFullPath(c.path, dir), static_cast<int>(std::strlen(c.folder)));
    EXPECT_STREQ(dir, c.folder);
  }
  // A drive-only string has no name part.
  EXPECT_STREQ(__PathNameOnly("c:"), "");
  EXPECT_STREQ(__PathNameOnly("/a/bc.txt"), "bc.txt");
  char joined[kMaxPathName];
  // One separator is inserted only when the folder lacks one, so "/data" and "/data/" join to the
  // same path.
  __MakePathname("/data", "x.csv", joined);
  EXPECT_STREQ(joined, "/data/x.csv");
  __MakePathname("/data/", "x.csv", joined);
  EXPECT_STREQ(joined, "/data/x.csv");
  // A name longer than the buffer is cut, never written past it.
  char name[kMaxFileName];
  // 400 characters overflow kMaxFileName, so the copy must stop at kMaxFileName - 1 characters
  // plus the terminator.
  FileNameFromFullPath(("/d/" + std::string(400, 'n')).c_str(), name);
  EXPECT_EQ(std::strlen(name), static_cast<size_t>(kMaxFileName - 1));
}

// StripEndWhitespace removes only trailing blanks, tabs and line ends. StripLeadingWhitespace is
// expected to remove whitespace everywhere in the string, including between words, so "  a b
// \t\r\n" becomes "  a b" and "ab" respectively.
TEST(PathHelpers, WhiteSpace) {
  struct Case {
    const char *in, *end, *all;
  };
  const Case cases[] = {
      {" ", " ", ""},
      {"  a b  \t\r\n", "  a b", "ab"},
      {"", "", ""},
      {"ab", "ab", "ab"},
  };
  for (const auto &c : cases) {
    char a[64], b[64];
    std::strcpy(a, c.in);
    std::strcpy(b, c.in);
    StripEndWhitespace(a);
    StripLeadingWhitespace(b);
    EXPECT_STREQ(a, c.end) << '"' << c.in << '"';
    EXPECT_STREQ(b, c.all) << '"' << c.in << '"';
  }
}

TEST(PathHelpers, FoldersAndDefaults) {
  TestFolder folder;
  char dir[kMaxPathName];
  // __GetProjectDir returns 0 and fills the program folder, which must exist after the call
  // although the test never creates it.
  ASSERT_EQ(__GetProjectDir(dir), 0);
  EXPECT_EQ(std::string(dir), folder.Program());
  struct stat st {};
  EXPECT_EQ(stat(dir, &st), 0) << "the program's folder is made on first use";
  EXPECT_STREQ(__GetProjectDir_(), folder.Program().c_str());
  EXPECT_STREQ(GetDefaultStandardPath(), folder.Program().c_str());

  const std::string made = folder.path() + "/Data";
  EXPECT_EQ(__MakeDir(made.c_str()), 0);
  // A second call on the now existing folder returns -9. A missing parent gives a different
  // negative status, so callers can tell the two apart.
  EXPECT_EQ(__MakeDir(made.c_str()), -9);
  EXPECT_LT(__MakeDir((folder.path() + "/no/such/parent").c_str()), 0);
  EXPECT_NE(__MakeDir((folder.path() + "/no/such/parent").c_str()), -9);

  // The default data and calibration paths are read from the setup panel's text boxes. The panel
  // is therefore loaded and registered before the cases, then unregistered and discarded
  // afterwards.
  const int setup = ui::LoadPanel(0, "Tessary UserInterface.uir", SETUPPANEL);
  ASSERT_GT(setup, 0) << ui::LastErrorText();
  SetPanelHandle(TessaryPanel::Setup, setup);
  struct Case {
    const char *box, *expected;
  };
  const std::string program = folder.Program();
  // Only "/data" and the first line of the two-line text are kept as given; the other texts fall
  // back to the program folder.
  const Case cases[] = {{"", program.c_str()}, {"c:\\", program.c_str()}, {"/dat", program.c_str()},
                        {"/data", "/data"}, {"/data/scans\nsecond line", "/data/scans"}};
  for (const auto &c : cases) {
    ui::ResetTextBox(setup, SETUPPANEL_DATAPATH, c.box);
    ui::ResetTextBox(setup, SETUPPANEL_CALIBRATIONPATH, c.box);
    EXPECT_STREQ(GetDefaultDataPath(), c.expected) << c.box;
    EXPECT_STREQ(GetDefaultCalibrationPath(), c.expected) << c.box;
  }
  SetPanelHandle(TessaryPanel::Setup, 0);
  ui::DiscardPanel(setup);
}

// SteppedClock fixes the clock the helpers read, and UtcZone fixes the zone, so each formatter has
// one exact expected text.
TEST(DateTime, TextsOfTheClock) {
  UtcZone utc;
  SteppedClock clock(2026, 3, 7, 9, 5, 4);
  char text[64];
  // The count includes the trailing newline: ten date characters plus "\n" give 11. TimeFormatted
  // adds no newline and returns 8.
  EXPECT_EQ(DateTodaysFormatted(text), 11);
  EXPECT_STREQ(text, "2026-03-07\n");
  EXPECT_EQ(TimeFormatted(text), 8);
  EXPECT_STREQ(text, "09:05:04");
  EXPECT_STREQ(Common_GetFormatedDateTimeStr(), "2026-03-07  09:05:04");
  // __DateStr puts the month first, while DateTodaysFormatted puts the year first.
  EXPECT_STREQ(__DateStr(), "03-07-2026");
  EXPECT_STREQ(__TimeStr(), "09:05:04");
  int m, d, y, h, mi, s;
  // The date getter fills month, day and year in that order.
  __GetSystemDate(&m, &d, &y);
  __GetSystemTime(&h, &mi, &s);
  EXPECT_EQ((std::vector<int>{m, d, y, h, mi, s}), (std::vector<int>{3, 7, 2026, 9, 5, 4}));
}

// In these cases a wait over 100 ms is taken in 100 ms slices, each measured on the clock and
// taken off the total. Whatever is left at or under 100 ms is paused in one plain wait, and
// __DelayRemaining reports that amount. With 230 ms and a first slice measured at 130 ms, 100 ms
// remain, so the second pause is a plain 100 and no third follows.
TEST(Delay, SlicesAndTheLastPlainWait) {
  struct Case {
    int ms;
    std::vector<int> sliceExtra;  // the clock's error on each slice
    std::vector<uint32_t> pauses;
    int remaining;
  };
  const Case cases[] = {
      {100, {}, {100}, 100},
      {50, {}, {50}, 50},
      {0, {}, {}, 0},
      {150, {0}, {100, 50}, 50},
      {150, {-1}, {100, 51}, 51},  // the slice measured under 100 ms counts as 99
      {250, {0, 0}, {100, 100, 50}, 50},
      {230, {30}, {100, 100}, 100},  // a slow slice counts as it was measured
  };
  for (const auto &c : cases) {
    SteppedClock clock(2026, 3, 7, 12, 0, 0);
    clock.sleepExtraMs = c.sliceExtra;
    __DelayMilliSeconds(c.ms);
    EXPECT_EQ(clock.pauses, c.pauses) << c.ms;
    EXPECT_EQ(__DelayRemaining(), c.remaining) << c.ms;
  }
}

// The kill request made during the first slice is seen only after that slice returns. So one 100
// ms pause is taken, and 900 ms are left unwaited.
TEST(Delay, KillEndsAfterTheCurrentSlice) {
  SteppedClock clock(2026, 3, 7, 12, 0, 0);
  clock.onSleep = [] { __DelayMilliSecondsKILL(); };
  __DelayMilliSeconds(1000);
  EXPECT_EQ(clock.pauses, (std::vector<uint32_t>{100}));
  EXPECT_EQ(__DelayRemaining(), 900);
}

// The run starts 50 ms before midnight. The slice that crosses the day boundary counts as 99 ms,
// so 250 - 100 - 99 leaves 51 for the final plain wait.
TEST(Delay, AcrossMidnightTheSliceCountsAs99AndTheWaitEnds) {
  SteppedClock clock(2026, 3, 7, 23, 59, 59, 950);
  __DelayMilliSeconds(250);
  EXPECT_EQ(clock.pauses, (std::vector<uint32_t>{100, 100, 51}));
}

// Before any switch-on, DebugLog_Add creates no file at all. Each switch-on empties the log, while
// a switch-off keeps appending lines. Each line reads month-first date, time, source and number in
// parentheses, three spaces, the text, then CR LF.
TEST(DebugLog, NothingUntilSwitchedOnThenEmptiedAtEachSwitchOn) {
  TestFolder folder;
  UtcZone utc;
  SteppedClock clock(2026, 3, 7, 8, 30, 15);
  const std::string log = folder.Program() + "/Tessarydebug.txt";
  DebugLog_Add("Tessary Main", 12, "before");
  EXPECT_FALSE(std::filesystem::exists(log));

  ASSERT_EQ(DebugDumpEnabled(), 0);
  DebugDumpEnable(0, 0, nullptr, 0);
  EXPECT_EQ(DebugDumpEnabled(), 1);
  EXPECT_EQ(DebugLogPath(), log);
  DebugLog_Add("Tessary Main", 12, "first");
  EXPECT_EQ(ReadFile(log), "03-07-2026 08:30:15 (Tessary Main 12)   first\r\n");

  DebugDumpEnable(0, 0, nullptr, 0);  // off: lines still go to the log
  EXPECT_EQ(DebugDumpEnabled(), 0);
  DebugLog_Add("Detrix", 7, "second");
  EXPECT_EQ(ReadFile(log),
            "03-07-2026 08:30:15 (Tessary Main 12)   first\r\n03-07-2026 08:30:15 (Detrix 7)   second\r\n");

  DebugDumpEnable(0, 0, nullptr, 0);  // on again: emptied
  EXPECT_EQ(ReadFile(log), "");
  // This is the fourth toggle, so the dump ends switched off as it started.
  DebugDumpEnable(0, 0, nullptr, 0);

  // A path longer than the log's buffer is held cut, terminated.
  DebugLog_Initialize(std::string(900, 'p').c_str());
  EXPECT_EQ(std::strlen(DebugLogPath()), static_cast<size_t>(kDebugLogPathSize - 1));
  DebugLog_Initialize("");
}

// Text is written exactly as formatted, with no stamps or added line ends, so the three calls join
// into one line ending in the hex value.
TEST(ErrorLog, AppendsTextAsGiven) {
  TestFolder folder;
  AppendToErrorLog("Scan failed");
  AppendToErrorLogInt(" code %d\n", -5);
  AppendToErrorLogInt("%08X", 255);
  EXPECT_EQ(ReadFile("Feathra.err"), "Scan failed code -5\n000000FF");
}

TEST(DataCollection, GoldenFile) {
  TestFolder folder;
  const float values[] = {1.5f, -0.000123456f};
  const char stamps[2][64] = {"10:00:00.000", "10:00:01.500"};
  // saveDataCollection returns 1 on success. It writes three header lines, then one row per point:
  // the stamp, the value in exponent form with five decimals, and a trailing comma, each ending in
  // CR LF.
  ASSERT_EQ(saveDataCollection("c.csv", "Sablometer Data", "Run 1", "Illuminance (lx)", values, stamps, 2), 1);
  EXPECT_EQ(ReadFile("c.csv"),
            "Sablometer Data\r\nRun 1\r\nData TimeStamp,Illuminance (lx)\r\n"
            "10:00:00.000,1.50000e+00,\r\n10:00:01.500,-1.23456e-04,\r\n");
  // A file that cannot be opened gives one "File Error" popup, answered by the scripted default,
  // and a return of -1.
  ui::InstallPopupScript({ui::PopupAnswer{}});
  EXPECT_EQ(saveDataCollection("no/such/c.csv", "a", "b", "c", values, stamps, 2), -1);
  ASSERT_EQ(ui::PopupLog().size(), 1u);
  EXPECT_EQ(ui::PopupLog()[0].title, "File Error");
  EXPECT_EQ(ui::PopupLog()[0].text, "Unable to open selected file to write Sablometer data collection to.");
  ui::RemovePopupScript();
}

// Each vector entry reaches the child as one argument with no shell parsing in between. The
// metacharacters in tricky therefore arrive as one literal argument. "sh" becomes $0, so the
// script sees $# as 2 and writes that count and the text to the file.
TEST(Launcher, OneArgumentPerEntryAndNoZombie) {
  TestFolder folder;
  const std::string out = folder.path() + "/args.txt";
  const std::string tricky = "a b \"quoted\"; rm -rf x $HOME";
  int pid = 0;
  ASSERT_EQ(LaunchExecutable("/bin/sh", {"-c", "printf '%s|' \"$#\" \"$1\" > \"$2\"", "sh", tricky, out}, &pid), 0);
  // The child ends at once; its waiter reaps it, so no zombie is left.
  const std::string proc = "/proc/" + std::to_string(pid);
  // Polls for up to about ten seconds until the child's /proc entry disappears, which only happens
  // once it has been reaped.
  for (int i = 0; i < 5000 && std::filesystem::exists(proc); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_FALSE(std::filesystem::exists(proc));
  EXPECT_EQ(ReadFile(out), "2|" + tricky + "|");

  // A relative name, a missing path, a folder and a plain text file each give a negative status.
  EXPECT_LT(__LaunchExecutable("sh", {}), 0) << "a relative program is refused";
  EXPECT_LT(__LaunchExecutable("/no/such/program", {}), 0);
  EXPECT_LT(__LaunchExecutable("/tmp", {}), 0) << "a folder is not an executable";
  WriteFile(folder.path() + "/plain.txt", "x");
  EXPECT_LT(__LaunchExecutable((folder.path() + "/plain.txt").c_str(), {}), 0);
}

TEST(Help, NoHelpFileGivesThePopup) {
  TestFolder folder;
  ui::InstallPopupScript({ui::PopupAnswer{}});
  // No help file exists in the scratch folder, so Help returns a negative status after exactly one
  // error popup.
  EXPECT_LT(Help(0), 0);
  ASSERT_EQ(ui::PopupLog().size(), 1u);
  EXPECT_EQ(ui::PopupLog()[0].title, "Help File Error");
  EXPECT_EQ(ui::PopupLog()[0].text, "Error occured attempting to open Help File");
  ui::RemovePopupScript();
}

// ViewMeasurementDataInMemory loads the data-dump panel and records its handle.
// DataDump_DisplayPanel shows that same panel rather than loading another. Done's commit discards
// the panel and clears the handle, after which showing the old handle fails.
TEST(DataPanel, OpenedOnceAndClosedByDone) {
  EXPECT_EQ(GetPanelHandle(TessaryPanel::DataDump), 0);
  ViewMeasurementDataInMemory(0, 0, nullptr, 0);
  const int panel = GetPanelHandle(TessaryPanel::DataDump);
  ASSERT_GT(panel, 0);
  int visible = 0;
  ui::GetPanelAttribute(panel, ui::Attr::Visible, &visible);
  EXPECT_EQ(visible, 1);
  EXPECT_GT(DataDump_DisplayPanel(), -1);
  EXPECT_EQ(GetPanelHandle(TessaryPanel::DataDump), panel);
  PanelSizeInfo info{};
  EXPECT_EQ(GetPanelSizeInfo(panel, &info), 0);
  EXPECT_EQ(info.width, 640);
  EXPECT_EQ(info.height, 480);
  // SetPanelSizeInfo returns the pointer it was given.
  EXPECT_EQ(SetPanelSizeInfo(&info), &info);
  DataDumpDone(panel, DATAPNL_DATADUMPDONE, ui::event::Commit, nullptr, 0, 0);
  EXPECT_EQ(GetPanelHandle(TessaryPanel::DataDump), 0);
  EXPECT_LT(ui::DisplayPanel(panel), 0) << "the panel is discarded";
}

}  // namespace
