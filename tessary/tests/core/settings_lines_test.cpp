/*
 * Checks the settings-file layer: how a value is taken from the head of a `value ; key` line,
 * which key a line matches, and how a matched line sets a panel control by its kind. It also
 * checks reading a whole file in chunked lines, writing controls back inside a fixed frame, and
 * `SettingsFileWriter`. The writer leaves the old file in place until `Commit` succeeds, writes
 * through symlinks and refuses targets that are not regular files. Fixture tests load a panel from
 * a `.uir` file in `SetUp` and read the controls back after each parse.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "platform/ui/controls.h"
#include "platform/ui/ui.h"
#include "analysis_settings.h"
#include "bin_vemor.h"
#include "child_process.h"
#include "settings_lines.h"
#include "settings_test.h"
#include "test_clock.h"
#include "test_folder.h"
#include "tessary_loadsystemsettings.h"
#include "workspace/workspace_settings.h"

namespace {

// Key texts as they appear after the value on a settings line; each starts with a semicolon, which
// `SettingsKeyTableProblem` requires.
constexpr const char kCount[] = "; Tessary Count";
constexpr const char kFlags[] = "; Tessary Flags";
constexpr const char kLevel[] = "; Tessary Level";
constexpr const char kWavelength[] = "; Graph Low Wavelength";
constexpr const char kDescription[] = "; Tessary Front Panel Measurement Description";
constexpr const char kPrefix[] = "; Tessary Front Panel Measurement File Prefix";
constexpr const char kDebug[] = "; Debug";

// Each test gets a freshly loaded panel, so every control starts from the panel's own default and
// no test sees another's values.
class SettingsLines : public ::testing::Test {
 protected:
  void SetUp() override {
    panel = ui::LoadPanel(0, "TessarySettingsTest.uir", SETTINGS);
    ASSERT_GT(panel, 0) << ui::LastErrorText();
  }
  void TearDown() override { ui::DiscardPanel(panel); }

  // Entry order matters: `ApplySettingsLine` returns the index of the matched entry, so `kDebug`
  // is entry 6.
  std::vector<SettingsEntry> Entries() const {
    return {{kCount, SettingKind::Int, panel, SETTINGS_COUNT},
            {kFlags, SettingKind::Unsigned, panel, SETTINGS_FLAGS},
            {kLevel, SettingKind::Float, panel, SETTINGS_LEVEL},
            {kWavelength, SettingKind::Double, panel, SETTINGS_WAVELENGTH},
            {kDescription, SettingKind::Text, panel, SETTINGS_DESCRIPTION},
            {kPrefix, SettingKind::Text, panel, SETTINGS_PREFIX},
            {kDebug, SettingKind::Int, panel, SETTINGS_DEBUG}};
  }
  // The sentinel -12345 stays if `GetCtrlVal` fails, which makes a failed read show as a wrong
  // value rather than a plausible zero.
  int Int(int control) const {
    int v = -12345;
    ui::GetCtrlVal(panel, control, &v);
    return v;
  }
  double Double(int control) const {
    double v = -12345;
    ui::GetCtrlVal(panel, control, &v);
    return v;
  }
  std::string Line0(int control) const {
    std::string s;
    ui::GetTextBoxLine(panel, control, 0, &s);
    return s;
  }

  int panel = 0;
};

// The number is parsed from the start of the line up to the first character that cannot continue
// it; the int form truncates toward zero and clamps to the int range. For example, "99999999999"
// gives 2147483647. Words, "inf", "nan" and hex give 0, and a dangling exponent such as "1.5e"
// stops before the 'e'.
TEST(SettingsConversions, HeadOfTheLine) {
  struct Case {
    const char *line;
    int asInt;
    double asDouble;
  };
  const Case cases[] = {
      {"3.75    ; key", 3, 3.75},
      {"12.7", 12, 12.7},
      {"  -42   ; key", -42, -42},
      {"+7", 7, 7},
      {"word    ; key", 0, 0},
      {"", 0, 0},
      {"1.5e3   ; key", 1, 1500},
      {"1.5e    ; key", 1, 1.5},
      {".5", 0, 0.5},
      {"-.25e-1x", 0, -0.025},
      {"inf     ; key", 0, 0},
      {"nan", 0, 0},
      {"0x1A", 0, 0},
      {"99999999999 ; key", 2147483647, 99999999999.0},
      {"-99999999999", -2147483647 - 1, -99999999999.0},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(SettingsLineInt(c.line), c.asInt) << c.line;
    EXPECT_DOUBLE_EQ(SettingsLineDouble(c.line), c.asDouble) << c.line;
  }
  // More than seven significant digits: the nearest single-precision value.
  EXPECT_EQ(SettingsLineFloat("123.456789012 ; key"), 123.456789012f);
}

// Under a locale whose decimal separator is a comma, "2.5" must still read as 2.5. The locale is
// put back to "C" so later tests are not affected.
TEST(SettingsConversions, NumbersUseThePointWhateverTheLocale) {
  if (!setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no German locale on this machine";
  EXPECT_DOUBLE_EQ(SettingsLineDouble("2.5    ; key"), 2.5);
  setlocale(LC_NUMERIC, "C");
}

// These cases show the rule: a key that ends the line, ignoring trailing blanks and a carriage
// return, wins over key text earlier in the value. Only when no key ends the line does the first
// key found anywhere match. -1 means no key.
TEST(SettingsKeyMatching, OneKeyPerLine) {
  const char *keys[] = {kCount, kDescription, kDebug, kPrefix};
  struct Case {
    const char *line;
    int key;
  };
  const Case cases[] = {
      {"1    ; Debug", 2},
      {"1    ; Debug   \r", 2},
      // A description that holds another key's text sets only the description.
      {"see ; Debug output    ; Tessary Front Panel Measurement Description", 1},
      {"12 ; Tessary Count    ; Tessary Front Panel Measurement Description", 1},
      {"run ; Tessary Front Panel Measurement Description    ; Tessary Front Panel Measurement File Prefix", 3},
      // A hand-written note after the key: the first key found anywhere.
      {"1   ; Tessary Count  (note)", 0},
      {"; Software Settings", -1},
      {"", -1},
  };
  for (const auto &c : cases) EXPECT_EQ(MatchSettingsKey(c.line, keys), c.key) << c.line;
  // The optional out-parameter gives the offset of the matched key. In "a ; Debug b    ; Debug"
  // that is the second "; Debug" at offset 15, not the one inside the value.
  size_t at = 0;
  ASSERT_EQ(MatchSettingsKey("a ; Debug b    ; Debug", keys, &at), 2);
  EXPECT_EQ(at, 15u);
}

// A table is rejected if a key lacks the leading semicolon. It is also rejected if one key ends
// with another, as "; Dump ; Debug" ends with "; Debug", because the end-of-line rule could then
// not tell them apart.
TEST(SettingsKeyMatching, KeyTablesAreUnambiguous) {
  const char *sound[] = {kCount, kFlags, kLevel, kWavelength, kDescription, kPrefix, kDebug};
  EXPECT_EQ(SettingsKeyTableProblem(sound), "");
  const char *noSemicolon[] = {kCount, "Tessary Flags"};
  EXPECT_NE(SettingsKeyTableProblem(noSemicolon), "");
  const char *suffix[] = {"; Dump ; Debug", kDebug};
  EXPECT_NE(SettingsKeyTableProblem(suffix).find("ends with"), std::string::npos);
}

// Every reader of the program's settings files, each with its own table.
TEST(SettingsKeyMatching, EveryReadersTableIsUnambiguous) {
  // A `std::span` over each reader's key table lets the checks run on tables of any length.
  const struct {
    const char *reader;
    std::span<const char *const> keys;
  } readers[] = {
      {"system settings", SystemSettingsKeys()},
      {"analysis settings", AnalysisSetup_SettingsKeys()},
      {"binning", Bin_SettingsKeys()},
      {"workspace analysis", WorkspaceAnalysisSettingsKeys()},
      {"workspace graph", WorkspaceGraphSettingsKeys()},
  };
  for (const auto &r : readers) {
    EXPECT_FALSE(r.keys.empty()) << r.reader;
    EXPECT_EQ(SettingsKeyTableProblem(r.keys), "") << r.reader;
  }
  // The two workspace tables are also pinned to their sizes, so a key added or dropped there shows
  // up here.
  EXPECT_EQ(WorkspaceAnalysisSettingsKeys().size(), 7u);
  EXPECT_EQ(WorkspaceGraphSettingsKeys().size(), 2u);
}

// Each case applies one line and reads the control back: int truncates, an unsigned over the int
// range clamps to 2147483647, and a float control keeps single precision. Text keeps leading
// blanks and drops the blanks before the key. A value of only blanks comes back as a single blank.
TEST_F(SettingsLines, LineToControlPerKind) {
  const auto entries = Entries();
  struct Case {
    const char *line;
    int control;
    double number;      // for number controls
    const char *text;   // for text boxes
  };
  // The last case is a prefix whose text holds "; Debug"; because the prefix key ends the line,
  // the whole text before it is the value.
  const Case cases[] = {
      {"3.75    ; Tessary Count", SETTINGS_COUNT, 3, nullptr},
      {"word    ; Tessary Count", SETTINGS_COUNT, 0, nullptr},
      {"4000000000    ; Tessary Flags", SETTINGS_FLAGS, 2147483647, nullptr},
      {"17    ; Tessary Flags", SETTINGS_FLAGS, 17, nullptr},
      {"0.123456789    ; Tessary Level", SETTINGS_LEVEL, 0.123456789f, nullptr},
      // A real kept in double precision, where a file says so.
      {"380.123456789    ; Graph Low Wavelength", SETTINGS_WAVELENGTH, 380.123456789, nullptr},
      {"  leading kept   ; Tessary Front Panel Measurement Description", SETTINGS_DESCRIPTION, 0, "  leading kept"},
      {"    ; Tessary Front Panel Measurement Description", SETTINGS_DESCRIPTION, 0, " "},
      {"C:\\data\\run ; Debug    ; Tessary Front Panel Measurement File Prefix", SETTINGS_PREFIX, 0,
       "C:\\data\\run ; Debug"},
  };
  for (const auto &c : cases) {
    ASSERT_GE(ApplySettingsLine(c.line, entries), 0) << c.line;
    if (c.text)
      EXPECT_EQ(Line0(c.control), c.text) << c.line;
    else
      EXPECT_DOUBLE_EQ(Double(c.control), c.number) << c.line;
  }
  // The prefix that names "; Debug" did not switch the dump on.
  EXPECT_EQ(Int(SETTINGS_DEBUG), 0);
  // A real "; Debug" line matches entry 6 and sets the debug control to 1.
  EXPECT_EQ(ApplySettingsLine("1   ; Debug", entries), 6);
  EXPECT_EQ(Int(SETTINGS_DEBUG), 1);
}

// Each single-key helper sets its control only when the line carries exactly the given key. A line
// with another key leaves the control at the panel's 0. "5.9" into an unsigned control truncates
// to 5.
TEST_F(SettingsLines, SingleKeyHelpers) {
  parseIntCtrl(panel, SETTINGS_COUNT, "9 ; other", kCount);
  EXPECT_EQ(Int(SETTINGS_COUNT), 0);
  parseIntCtrl(panel, SETTINGS_COUNT, "9    ; Tessary Count", kCount);
  EXPECT_EQ(Int(SETTINGS_COUNT), 9);
  parseUnsignedIntCtrl(panel, SETTINGS_FLAGS, "5.9 ; Tessary Flags", kFlags);
  EXPECT_EQ(Int(SETTINGS_FLAGS), 5);
  parseFloatCtrl(panel, SETTINGS_LEVEL, "1.23456789 ; Tessary Level", kLevel);
  EXPECT_DOUBLE_EQ(Double(SETTINGS_LEVEL), 1.23456789f);
  parseDoubleCtrl(panel, SETTINGS_WAVELENGTH, "1.23456789 ; Graph Low Wavelength", kWavelength);
  EXPECT_DOUBLE_EQ(Double(SETTINGS_WAVELENGTH), 1.23456789f);
  // The table helper writes one cell, chosen by a column/row point, and rounds the value through
  // single precision.
  parseFloatTable(panel, SETTINGS_LIMITS, ui::Point{2, 1}, "0.3333333333 ;Y Threshold To Pass", ";Y Threshold To Pass");
  double cell = 0;
  ui::GetTableCellVal(panel, SETTINGS_LIMITS, ui::Point{2, 1}, &cell);
  EXPECT_DOUBLE_EQ(cell, 0.3333333333f);
}

// The file mixes CRLF and bare LF endings, a header block with no keys, an unknown line and a
// repeated key. `ReadSettingsFile` returns 1 for a file it opened and 0 for a missing one. Each
// later line overwrites the earlier one, so the count ends at 5.
TEST_F(SettingsLines, FileReadKeepsTheLastOfARepeatedKeyAndIgnoresTheRest) {
  TestFolder folder;
  const std::string longValue(2100, 'x');
  WriteFile("s.txt",
            "; -------------------------------------------   DO NOT UPDATE THIS FILE  ---\r\n"
            "\r\n; Software Settings\r\n; 1/2/2026\r\n"
            "4   ; Tessary Count\r\n"
            "unknown line\n"
            "5   ; Tessary Count\n" +
                longValue + "    ; Tessary Front Panel Measurement File Prefix\r\n");
  ASSERT_EQ(ReadSettingsFile("s.txt", Entries()), 1);
  EXPECT_EQ(Int(SETTINGS_COUNT), 5);
  // The long line is read as two: its key lies in the second chunk, whose
  // text before the key is what is left of the value.
  EXPECT_EQ(Line0(SETTINGS_PREFIX), std::string(2100 - kSettingsLineChunk, 'x'));
  EXPECT_EQ(ReadSettingsFile("missing.txt", Entries()), 0);
}

// `ReadSettingsLine` returns at most 2047 characters per call. A 3000-character line comes back as
// 2047 then 953, and the line ending is stripped, so "next" is 4 long.
TEST(SettingsLineReader, LongLinesComeInChunks) {
  TestFolder folder;
  WriteFile("long.txt", std::string(3000, 'a') + "\r\nnext\n");
  std::FILE *f = std::fopen("long.txt", "rb");
  ASSERT_NE(f, nullptr);
  std::string line;
  std::vector<size_t> lengths;
  while (ReadSettingsLine(f, &line)) lengths.push_back(line.size());
  std::fclose(f);
  EXPECT_EQ(lengths, (std::vector<size_t>{2047, 953, 4}));
}

// Golden output of the writers. Integers and unsigned values are printed in full, floats and
// doubles with six decimals, and a text box writes only its first line, cut to `kSettingsTextMax`
// characters. Writing from panel 0 returns 0 and writes nothing. A missing text-box control writes
// an empty value before its key.
TEST_F(SettingsLines, WritersGoldenLinesAndFrame) {
  TestFolder folder;
  // The frame head takes its date line from this clock, in month/day/year form without leading
  // zeros.
  SteppedClock clock(2026, 3, 7, 12, 0, 0);
  ui::SetCtrlVal(panel, SETTINGS_COUNT, -3);
  ui::SetCtrlVal(panel, SETTINGS_FLAGS, 4000000000u);
  ui::SetCtrlVal(panel, SETTINGS_LEVEL, 2.5);
  ui::SetCtrlVal(panel, SETTINGS_WAVELENGTH, 380.0);
  ui::ResetTextBox(panel, SETTINGS_DESCRIPTION, "first line\nsecond");
  ui::ResetTextBox(panel, SETTINGS_PREFIX, std::string(1500, 'p').c_str());
  {
    // The writer is scoped so its destructor runs before the file is read back.
    SettingsFileWriter writer("out.txt");
    std::FILE *f = writer.file();
    ASSERT_NE(f, nullptr);
    WriteSettingsFrameHead(f, "; Software Settings", "; SW Version");
    EXPECT_EQ(writeIntCtrl(f, panel, SETTINGS_COUNT, kCount), 1);
    EXPECT_EQ(writeIntCtrl(f, 0, SETTINGS_COUNT, kCount), 0);
    EXPECT_EQ(writeUnsignedIntCtrl(f, panel, SETTINGS_FLAGS, kFlags), 1);
    EXPECT_EQ(writeFloatCtrl(f, panel, SETTINGS_LEVEL, kLevel), 1);
    EXPECT_EQ(writeDoubleCtrl(f, panel, SETTINGS_WAVELENGTH, kWavelength), 1);
    EXPECT_EQ(writeStrFromTextBox(f, panel, SETTINGS_DESCRIPTION, kDescription), 1);
    EXPECT_EQ(writeStrFromTextBox(f, panel, SETTINGS_TEXTBOX_NONE, kDebug), 1);
    EXPECT_EQ(writeStrFromTextBox(f, panel, SETTINGS_PREFIX, kPrefix), 1);
    WriteSettingsFrameTail(f, "Any value removed from this file will default to the program default value");
    ASSERT_TRUE(writer.Commit());
  }
  // The same dashed frame line both opens and closes the file; the head adds the title, date and
  // version lines, and the tail adds two blank lines, the message and one blank line before it.
  const std::string frame =
      "; -------------------------------------------   DO NOT UPDATE THIS FILE  "
      "-------------------------------------------\r\n";
  EXPECT_EQ(ReadFile("out.txt"),
            frame + "\r\n; Software Settings\r\n; 3/7/2026\r\n\r\n; SW Version\r\n\r\n"
                    "-3    ; Tessary Count\r\n"
                    "4000000000    ; Tessary Flags\r\n"
                    "2.500000    ; Tessary Level\r\n"
                    "380.000000    ; Graph Low Wavelength\r\n"
                    "first line    ; Tessary Front Panel Measurement Description\r\n"
                    "    ; Debug\r\n" +
                std::string(kSettingsTextMax, 'p') +
                "    ; Tessary Front Panel Measurement File Prefix\r\n"
                "\r\n\r\nAny value removed from this file will default to the program default value\r\n\r\n" +
                frame);
}

// The writer works on a separate file and only `Commit` replaces the target. A writer destroyed
// without committing leaves the old content, and a committed one leaves no temporary file behind.
// A path in a missing folder gives a null file and a failing `Commit`.
TEST(SettingsFileWriter, ReplacesTheFileOnlyOnCommit) {
  TestFolder folder;
  WriteFile("keep.txt", "old\r\n");
  {
    SettingsFileWriter writer("keep.txt");
    ASSERT_NE(writer.file(), nullptr);
    WriteSettingsLine(writer.file(), "new");
  }  // never committed: an interrupted write
  EXPECT_EQ(ReadFile("keep.txt"), "old\r\n");
  {
    SettingsFileWriter writer("keep.txt");
    WriteSettingsLine(writer.file(), "new");
    EXPECT_TRUE(writer.Commit());
  }
  EXPECT_EQ(ReadFile("keep.txt"), "new\r\n");
  int leftovers = 0;
  for (const auto &e : std::filesystem::directory_iterator(folder.path())) leftovers += e.path().filename() != "keep.txt";
  EXPECT_EQ(leftovers, 0);
  SettingsFileWriter nowhere("no_such_folder/x.txt");
  EXPECT_EQ(nowhere.file(), nullptr);
  EXPECT_FALSE(nowhere.Commit());
}

namespace fs = std::filesystem;

// Counts the directory entries, not recursing, whose names are not in `expected`; a nonzero result
// means a temporary or stray file was left.
int Leftovers(const std::string &folder, const std::set<std::string> &expected) {
  int n = 0;
  for (const auto &e : fs::directory_iterator(folder)) n += expected.count(e.path().filename().string()) == 0;
  return n;
}

// An operator's link to a shared set-up stays a link: the file it names is
// replaced, and keeps its permissions.
TEST(SettingsFileWriter, WritesThroughLinksToTheFileTheyName) {
  // Three kinds of link: a relative link, a link to that link given by absolute path, and a
  // dangling link. The dangling target "new.txt" is resolved against the link's own folder, so it
  // is created as shared/new.txt.
  TestFolder folder;
  fs::create_directory("shared");
  WriteFile("shared/setup.txt", "old\r\n");
  fs::permissions("shared/setup.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink("shared/setup.txt", "relative.txt");
  fs::create_symlink(folder.path() + "/relative.txt", "absolute to a link.txt");
  fs::create_symlink("new.txt", "shared/dangling.txt");
  struct Case {
    const char *path, *target;
  } cases[] = {
      {"relative.txt", "shared/setup.txt"},
      {"absolute to a link.txt", "shared/setup.txt"},
      {"shared/dangling.txt", "shared/new.txt"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    SettingsFileWriter writer(c.path);
    ASSERT_NE(writer.file(), nullptr);
    WriteSettingsLine(writer.file(), "%s", c.path);
    ASSERT_TRUE(writer.Commit());
    EXPECT_TRUE(fs::is_symlink(c.path));
    EXPECT_EQ(ReadFile(c.target), std::string(c.path) + "\r\n");
  }
  // The replaced target keeps the owner read/write and group read bits it was given before the
  // writes.
  EXPECT_EQ(fs::status("shared/setup.txt").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(Leftovers(folder.path(), {"shared", "relative.txt", "absolute to a link.txt"}), 0);
  EXPECT_EQ(Leftovers(folder.path() + "/shared", {"setup.txt", "dangling.txt", "new.txt"}), 0);
}

// A folder, a FIFO (through a link too) or a loop of links is never replaced
// by a regular file.
TEST(SettingsFileWriter, RefusesATargetThatIsNoRegularFile) {
  // Each refused path gives a null file and a failing `Commit`. Afterwards the FIFO, folder and
  // link are still of their original type, and no temporary file is left.
  TestFolder folder;
  ASSERT_EQ(mkfifo("fifo.txt", 0600), 0);
  fs::create_directory("folder.txt");
  fs::create_symlink("fifo.txt", "link to fifo.txt");
  // A link that names itself, so resolving it never ends.
  fs::create_symlink("loop.txt", "loop.txt");
  for (const char *path : {"fifo.txt", "folder.txt", "link to fifo.txt", "loop.txt"}) {
    SCOPED_TRACE(path);
    SettingsFileWriter writer(path);
    EXPECT_EQ(writer.file(), nullptr);
    EXPECT_FALSE(writer.Commit());
  }
  EXPECT_EQ(fs::status("fifo.txt").type(), fs::file_type::fifo);
  EXPECT_TRUE(fs::is_directory("folder.txt"));
  EXPECT_TRUE(fs::is_symlink("link to fifo.txt"));
  EXPECT_EQ(Leftovers(folder.path(), {"fifo.txt", "folder.txt", "link to fifo.txt", "loop.txt"}), 0);
}

// Writes that fail (a full disk: here a limit on the size of the files a
// child process writes) fail the commit, and the old file stays.
TEST(SettingsFileWriter, AFailedWriteKeepsTheOldFile) {
  // Each limit is smaller than the 1000 lines written, so some write or the final flush fails. The
  // child reports 0 for a failed commit, -1 if the writer could not open, and 1 for success; only
  // 0 passes.
  TestFolder folder;
  WriteFile("keep.txt", "old\r\n");
  for (const long limit : {0L, 100L, 5000L}) {
    SCOPED_TRACE(limit);
    const int committed = InChildProcess(
        [] {
          SettingsFileWriter writer("keep.txt");
          if (!writer.file()) return -1;
          for (int i = 0; i < 1000; ++i) WriteSettingsLine(writer.file(), "%d    ; Tessary Count", i);
          return writer.Commit() ? 1 : 0;
        },
        {.fileBytes = limit});
    EXPECT_EQ(committed, 0);
    EXPECT_EQ(ReadFile("keep.txt"), "old\r\n");
    EXPECT_EQ(Leftovers(folder.path(), {"keep.txt"}), 0);
  }
}

}  // namespace
