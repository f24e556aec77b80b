#pragma once
// Lines of the program's settings files: a value, blanks, then a key that
// begins with ";" ("2.50   ; Tessary Front Panel Measure Delay"). Readers put
// each value straight into its panel control; writers read the control back.
#include <cstdio>
#include <span>
#include <string>

#include "platform/ui/controls.h"

// A line is read in chunks of at most this many characters; the rest of a
// longer line is read as the next line.
inline constexpr int kSettingsLineChunk = 2047;
// Text values are cut to this many characters of a text box's first line.
inline constexpr int kSettingsTextMax = 1023;

// Reads the next chunk of a line into *line (line break removed); false at
// end of file.
bool ReadSettingsLine(std::FILE *file, std::string *line);

// The key a line carries among `keys` (one reader's key table, in its order):
// the key that ends the line once trailing white space is removed; when none
// does, the first key of the table found anywhere in the line, so that a note
// after a key still reads. Returns the key's index, or -1; *keyPos (when
// given) is where the key begins in the line. A text value that holds
// another key's text therefore never sets that other key.
int MatchSettingsKey(const char *line, std::span<const char *const> keys, size_t *keyPos = nullptr);

// Checks a reader's key table: every key begins with ";" and no key ends with
// another key of the table, so that MatchSettingsKey is unambiguous. Empty when
// the table is sound, else what is wrong with it.
std::string SettingsKeyTableProblem(std::span<const char *const> keys);

// A reader entry of kind Double keeps double precision; the parse helpers round.
// Conversions of a line's head: integers stop at the first non-digit ("12.7"
// gives 12), reals take sign, digits, point and exponent; no number gives 0.
int SettingsLineInt(const char *line);
float SettingsLineFloat(const char *line);
double SettingsLineDouble(const char *line);
// The text before the key, trailing white space removed (the first character
// always stays, so an empty value reads as one blank).
std::string SettingsLineText(const char *line, size_t keyPos);

// One setting of a reader's table: its key, its kind and the control it feeds.
enum class SettingKind { Int, Unsigned, Float, Double, Text };
struct SettingsEntry {
  const char *key;
  SettingKind kind;
  int panel;
  int control;
};
// Applies a line to the entry whose key it carries; the entry's index, or -1.
int ApplySettingsLine(const char *line, std::span<const SettingsEntry> entries);
// Reads a settings file into the entries' controls: 1, or 0 when the file
// cannot be opened or names no regular file (no control changed). A key on
// several lines: the last wins.
int ReadSettingsFile(const char *path, std::span<const SettingsEntry> entries);

// A file written anew (settings, macros, summaries, exports): lines go to a
// temporary file beside it, which replaces the file only when Commit
// succeeds, so a failed or interrupted write never leaves a truncated file.
// A path that is a link is written through: the file the link names is
// replaced (keeping its permissions) and the link stays. A path that names
// something other than a regular file (a folder, a device, a FIFO) is refused.
class SettingsFileWriter {
 public:
  explicit SettingsFileWriter(const char *path);
  ~SettingsFileWriter();
  SettingsFileWriter(const SettingsFileWriter &) = delete;
  SettingsFileWriter &operator=(const SettingsFileWriter &) = delete;

  // Null when the path is refused or the temporary file could not be created.
  std::FILE *file() const { return file_; }
  // Checks every write, flushes and renames over the file; false (old file
  // kept) on any failure.
  bool Commit();

 private:
  std::string target_, temp_;
  std::FILE *file_ = nullptr;
  int mode_ = -1;  // the permissions of the file replaced; -1 for a new file
};

// Writes one line ended by CR LF, numbers with "." whatever the locale.
void WriteSettingsLine(std::FILE *file, const char *format, ...) __attribute__((format(printf, 2, 3)));
// The frame around the settings: the opening lines up to the version line and
// the empty line after it, and the closing lines with `closingText` ("Any
// value removed from this file will default to the program default value").
void WriteSettingsFrameHead(std::FILE *file, const char *title, const char *versionLine);
// The frame's "DO NOT UPDATE THIS FILE" line, and its date line "; month/day/year".
void WriteSettingsFrameLine(std::FILE *file);
void WriteSettingsDateLine(std::FILE *file);
void WriteSettingsFrameTail(std::FILE *file, const char *closingText);

// One line into one control, when the line carries the key.
void parseIntCtrl(int panel, int control, const char *line, const char *key);
void parseUnsignedIntCtrl(int panel, int control, const char *line, const char *key);
void parseFloatCtrl(int panel, int control, const char *line, const char *key);
void parseDoubleCtrl(int panel, int control, const char *line, const char *key);
void parseFloatTable(int panel, int control, ui::Point cell, const char *line, const char *key);

// One control as one line "<value>    <key>".
int writeIntCtrl(std::FILE *file, int panel, int control, const char *key);  // 0 without writing when panel <= 0
int writeUnsignedIntCtrl(std::FILE *file, int panel, int control, const char *key);
int writeFloatCtrl(std::FILE *file, int panel, int control, const char *key);
int writeDoubleCtrl(std::FILE *file, int panel, int control, const char *key);
int writeStrFromTextBox(std::FILE *file, int panel, int control, const char *key);
