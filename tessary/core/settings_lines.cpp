/*
 * Reads and writes settings files made of lines "<value>    <key>", where each key begins with
 * ";". Reading runs ReadSettingsFile, then ReadSettingsLine per line, then ApplySettingsLine,
 * which finds the line's key with MatchSettingsKey and converts the line's head into the matching
 * entry's panel control; the parse… helpers do the same for one key. Writing goes through
 * SettingsFileWriter, whose file() stream takes the frame and value lines and replaces the real
 * file only in Commit. Reals are read, and all values written, under win::NumericLocaleGuard, so
 * "." is the decimal point.
 */
#include "settings_lines.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>
#include <algorithm>

#include "platform/ui/ui.h"
#include "platform/win/locale.h"
#include "platform/win/regular_file.h"
#include "tessary_common.h"

namespace {

// Written twice by the frame, as the first line of the head and the last line of the tail.
constexpr const char kFrameLine[] =
    "; -------------------------------------------   DO NOT UPDATE THIS FILE  "
    "-------------------------------------------";

bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the number at the head of the line (after white space and an
// optional sign): digits, an optional point with digits, an optional exponent.
// Unlike strtod, no "inf", "nan" or hexadecimal form is taken.
size_t RealPrefix(const char *s) {
  // Worked cases: "2.50   ; Key" gives 4, ".5" gives 2, "1e" gives 1 (the exponent is dropped),
  // "." and "abc" give 0.
  size_t i = 0;
  while (IsBlank(s[i])) ++i;
  if (s[i] == '+' || s[i] == '-') ++i;
  size_t digits = 0;
  while (IsDigit(s[i])) ++i, ++digits;
  if (s[i] == '.') {
    ++i;
    while (IsDigit(s[i])) ++i, ++digits;
  }
  // A lone sign or point is no number; checked before the exponent so "e5" also gives 0.
  if (digits == 0) return 0;
  if (s[i] == 'e' || s[i] == 'E') {
    size_t j = i + 1;
    if (s[j] == '+' || s[j] == '-') ++j;
    // The exponent counts only when digits follow it; otherwise i stays before the "e" and the
    // mantissa alone is converted.
    if (IsDigit(s[j])) {
      while (IsDigit(s[j])) ++j;
      i = j;
    }
  }
  return i;
}

// Used for key matching, so a key followed only by blanks or a CR still ends the line.
std::string_view TrimmedEnd(const char *line) {
  std::string_view v(line);
  while (!v.empty() && IsBlank(v.back())) v.remove_suffix(1);
  return v;
}

bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Writes a control's value "<value>    <key>"; the value in the C locale.
void WriteValueLine(std::FILE *file, const char *valueFormat, const char *key, ...) {
  // Room for a full text value (kSettingsTextMax) plus 64 characters for any number; vsnprintf
  // cuts anything longer.
  char value[kSettingsTextMax + 1 + 64];
  va_list args;
  va_start(args, key);
  {
    // The guard lives only for the formatting; the key is added afterwards by WriteSettingsLine,
    // which sets its own guard.
    win::NumericLocaleGuard c;
    std::vsnprintf(value, sizeof value, valueFormat, args);
  }
  va_end(args);
  WriteSettingsLine(file, "%s    %s", value, key);
}

}  // namespace

bool ReadSettingsLine(std::FILE *file, std::string *line) {
  // fgets stops after kSettingsLineChunk characters, so the rest of a longer line comes back on
  // the next call as a line of its own.
  char buffer[kSettingsLineChunk + 1];
  if (!file || !std::fgets(buffer, sizeof buffer, file)) return false;
  size_t n = std::strlen(buffer);
  // The LF is removed before the CR, so both "\r\n" and "\n" endings are dropped; a lone CR in the
  // middle stays.
  if (n > 0 && buffer[n - 1] == '\n') --n;
  if (n > 0 && buffer[n - 1] == '\r') --n;
  line->assign(buffer, n);
  return true;
}

int MatchSettingsKey(const char *line, std::span<const char *const> keys, size_t *keyPos) {
  if (!line) return -1;
  const std::string_view text(line);
  const std::string_view trimmed = TrimmedEnd(line);
  // First pass: a key at the very end of the trimmed line wins, whatever its place in the table,
  // so a text value containing another key's text does not set that key.
  for (size_t k = 0; k < keys.size(); ++k) {
    const std::string_view key(keys[k]);
    if (!key.empty() && EndsWith(trimmed, key)) {
      if (keyPos) *keyPos = trimmed.size() - key.size();
      return static_cast<int>(k);
    }
  }
  // Second pass, only when no key ends the line: the first key in table order found anywhere,
  // which lets a trailing note follow the key; *keyPos is then the first occurrence.
  for (size_t k = 0; k < keys.size(); ++k) {
    const std::string_view key(keys[k]);
    if (key.empty()) continue;
    const size_t at = text.find(key);
    if (at != std::string_view::npos) {
      if (keyPos) *keyPos = at;
      return static_cast<int>(k);
    }
  }
  return -1;
}

std::string SettingsKeyTableProblem(std::span<const char *const> keys) {
  for (size_t i = 0; i < keys.size(); ++i) {
    const std::string_view a(keys[i]);
    // An empty key also fails here, so a sound table never holds an empty key.
    if (a.empty() || a.front() != ';') return "key \"" + std::string(a) + "\" does not begin with \";\"";
    for (size_t j = 0; j < keys.size(); ++j) {
      if (i == j) continue;
      // Two equal keys end with each other, so duplicates are reported too.
      if (EndsWith(a, keys[j]))
        return "key \"" + std::string(a) + "\" ends with key \"" + std::string(keys[j]) + "\"";
    }
  }
  return {};
}

// Stops at the first non-digit: "12.7" gives 12, "abc" and "" give 0.
int SettingsLineInt(const char *line) {
  if (!line) return 0;
  size_t i = 0;
  while (IsBlank(line[i])) ++i;
  bool negative = false;
  if (line[i] == '+' || line[i] == '-') negative = line[i++] == '-';
  long long value = 0;
  for (; IsDigit(line[i]); ++i) {
    value = value * 10 + (line[i] - '0');
    // The running value is held at INT_MAX + 1 so long digit strings cannot overflow long long;
    // for example "-2147483648" gives INT_MIN exactly.
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  // A positive value held at INT_MAX + 1 ends here, so "99999999999" gives INT_MAX.
  if (value > INT_MAX) value = INT_MAX;
  return static_cast<int>(value);
}

double SettingsLineDouble(const char *line) {
  if (!line) return 0;
  const size_t n = RealPrefix(line);
  if (n == 0) return 0;
  // Only the prefix accepted by RealPrefix reaches strtod, so "inf", "nan" and hexadecimal heads
  // read as 0.
  const std::string head(line, n);
  win::NumericLocaleGuard c;
  return std::strtod(head.c_str(), nullptr);
}

float SettingsLineFloat(const char *line) { return static_cast<float>(SettingsLineDouble(line)); }

std::string SettingsLineText(const char *line, size_t keyPos) {
  // keyPos past the end (or the key not found by the caller) is held to the line's length, so the
  // whole line is taken.
  std::string value(line, std::min(keyPos, std::strlen(line)));
  if (value.empty()) return value;
  StripEndWhitespace(value.data());
  // Brings the string's size back in step with its C string after the in-place strip.
  value.resize(std::strlen(value.c_str()));
  return value;
}

int ApplySettingsLine(const char *line, std::span<const SettingsEntry> entries) {
  // The key table is rebuilt for each line, in the entries' order, so indexes returned by
  // MatchSettingsKey index entries directly.
  std::vector<const char *> keys;
  keys.reserve(entries.size());
  for (const auto &e : entries) keys.push_back(e.key);
  size_t at = 0;
  const int k = MatchSettingsKey(line, keys, &at);
  if (k < 0) return -1;
  const SettingsEntry &e = entries[k];
  switch (e.kind) {
    case SettingKind::Int:
    case SettingKind::Unsigned:
      // Unsigned entries are read as signed int, so a value above INT_MAX is held at INT_MAX.
      ui::SetCtrlVal(e.panel, e.control, SettingsLineInt(line));
      break;
    case SettingKind::Float:
      // Float entries go through float and are widened back, so they round to float precision;
      // Double entries do not.
      ui::SetCtrlVal(e.panel, e.control, static_cast<double>(SettingsLineFloat(line)));
      break;
    case SettingKind::Double:
      ui::SetCtrlVal(e.panel, e.control, SettingsLineDouble(line));
      break;
    case SettingKind::Text:
      // The text before the key's position replaces the whole text box.
      ui::ResetTextBox(e.panel, e.control, SettingsLineText(line, at).c_str());
      break;
  }
  return k;
}

int ReadSettingsFile(const char *path, std::span<const SettingsEntry> entries) {
  // A null path or a path that cannot be opened returns 0 without touching any control.
  std::FILE *file = path ? win::OpenRegularFile(path, "rb") : nullptr;
  if (!file) return 0;
  std::string line;
  while (ReadSettingsLine(file, &line)) ApplySettingsLine(line.c_str(), entries);
  std::fclose(file);
  return 1;
}

namespace {

// The file a path names once its links are followed, relative links from the
// link's own folder; the path as it stands when it names nothing (yet). Empty
// for links that go round or cannot be read.
std::string FollowLinks(std::string path) {
  // Bounds the hops so a loop of links returns empty instead of running forever.
  constexpr int kMostLinks = 40;
  for (int hop = 0; hop < kMostLinks; ++hop) {
    struct stat st{};
    // A path that does not exist yet, or is no link, is the answer as it stands.
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::vector<char> target(static_cast<size_t>(PATH_MAX) + 1);
    const ssize_t n = readlink(path.c_str(), target.data(), target.size());
    // An empty target, or one that fills the whole buffer (possibly cut), is refused.
    if (n <= 0 || static_cast<size_t>(n) >= target.size()) return {};
    std::string next(target.data(), static_cast<size_t>(n));
    // A relative target is read from the link's folder: link "a/b" pointing to "c" becomes "a/c";
    // with no slash it stays as is.
    if (next.front() != '/') {
      const size_t slash = path.rfind('/');
      next = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + next;
    }
    path = std::move(next);
  }
  return {};
}

}  // namespace

SettingsFileWriter::SettingsFileWriter(const char *path) {
  if (!path || !*path) return;
  target_ = FollowLinks(path);
  if (target_.empty()) return;
  struct stat st{};
  // A missing target is allowed (new file, mode_ stays -1); an existing one must be a regular file
  // and gives its permission bits.
  if (stat(target_.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return;
    mode_ = static_cast<int>(st.st_mode & 07777);
  }
  // The temporary file sits in the target's own folder so that the later rename stays on one file
  // system.
  std::string pattern = target_ + ".XXXXXX";
  const int fd = mkstemp(pattern.data());
  if (fd < 0) return;
  file_ = fdopen(fd, "wb");
  // When no stream wraps the descriptor, the file is closed and removed here so nothing is left
  // beside the target.
  if (!file_) {
    close(fd);
    unlink(pattern.c_str());
    return;
  }
  // temp_ is set only once file_ exists; the destructor and Commit rely on both being set
  // together.
  temp_ = pattern;
}

SettingsFileWriter::~SettingsFileWriter() {
  // Without a successful Commit call the stream is still open: the temporary file is dropped and
  // the target is untouched.
  if (file_) {
    std::fclose(file_);
    unlink(temp_.c_str());
  }
}

bool SettingsFileWriter::Commit() {
  if (!file_) return false;
  // A write that failed earlier (a full disk, a size limit) leaves its mark
  // on the stream even when the flush that follows succeeds.
  bool ok = std::ferror(file_) == 0;
  // Each step runs even after an earlier failure (its result is and-ed in after), so the stream is
  // always closed.
  ok = std::fflush(file_) == 0 && ok;
  // fsync only on success so far; the data reaches the disk before the rename makes it the file.
  ok = ok && fsync(fileno(file_)) == 0;
  ok = std::fclose(file_) == 0 && ok;
  // Cleared at once so the destructor does not close the stream again; a second Commit returns
  // false.
  file_ = nullptr;
  // mkstemp makes the file private: a replaced file keeps its permissions,
  // a new one is as readable as any other.
  mode_t mode = static_cast<mode_t>(mode_);
  if (mode_ < 0) {
    // umask can only be read by setting it, so it is set and put straight back; with a mask of 022
    // a new file gets 0644.
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  ok = ok && chmod(temp_.c_str(), mode) == 0;
  // rename replaces the target in one step, so readers see either the old file or the complete new
  // one.
  ok = ok && std::rename(temp_.c_str(), target_.c_str()) == 0;
  // On any failure the temporary file is removed and the old file stays as it was.
  if (!ok) unlink(temp_.c_str());
  return ok;
}

void WriteSettingsLine(std::FILE *file, const char *format, ...) {
  if (!file) return;
  va_list args;
  va_start(args, format);
  {
    // The guard covers only the formatting; the line end is written after it.
    win::NumericLocaleGuard c;
    std::vfprintf(file, format, args);
  }
  va_end(args);
  // Lines always end in CR LF, whatever the platform.
  std::fputs("\r\n", file);
}

void WriteSettingsFrameLine(std::FILE *file) { WriteSettingsLine(file, "%s", kFrameLine); }

void WriteSettingsDateLine(std::FILE *file) {
  int month = 0, day = 0, year = 0;
  // Month, day and year are written without padding.
  __GetSystemDate(&month, &day, &year);
  WriteSettingsLine(file, "; %d/%d/%d", month, day, year);
}

void WriteSettingsFrameHead(std::FILE *file, const char *title, const char *versionLine) {
  WriteSettingsFrameLine(file);
  WriteSettingsLine(file, "%s", "");
  WriteSettingsLine(file, "%s", title);
  WriteSettingsDateLine(file);
  WriteSettingsLine(file, "%s", "");
  WriteSettingsLine(file, "%s", versionLine);
  WriteSettingsLine(file, "%s", "");
}

void WriteSettingsFrameTail(std::FILE *file, const char *closingText) {
  WriteSettingsLine(file, "%s", "");
  WriteSettingsLine(file, "%s", "");
  WriteSettingsLine(file, "%s", closingText);
  WriteSettingsLine(file, "%s", "");
  WriteSettingsFrameLine(file);
}

namespace {
bool Carries(const char *line, const char *key) {
  // A one-key table, so the line matches when the key ends it or appears anywhere in it.
  const char *keys[] = {key};
  return key && MatchSettingsKey(line, keys) >= 0;
}
}  // namespace

void parseIntCtrl(int panel, int control, const char *line, const char *key) {
  // Nothing changes when the key is absent or null.
  if (Carries(line, key)) ui::SetCtrlVal(panel, control, SettingsLineInt(line));
}

void parseUnsignedIntCtrl(int panel, int control, const char *line, const char *key) {
  // Shares the signed reading, so values above INT_MAX are held at INT_MAX.
  parseIntCtrl(panel, control, line, key);
}

void parseFloatCtrl(int panel, int control, const char *line, const char *key) {
  if (Carries(line, key)) ui::SetCtrlVal(panel, control, static_cast<double>(SettingsLineFloat(line)));
}

void parseDoubleCtrl(int panel, int control, const char *line, const char *key) {
  // Reads through float, so a double control gets a value rounded to float precision.
  parseFloatCtrl(panel, control, line, key);
}

void parseFloatTable(int panel, int control, ui::Point cell, const char *line, const char *key) {
  if (Carries(line, key)) ui::SetTableCellVal(panel, control, cell, static_cast<double>(SettingsLineFloat(line)));
}

namespace {
// Reads the control as T and writes it with the format, as Shown.
template <typename T, typename Shown = T>
int WriteCtrlValue(std::FILE *file, int panel, int control, const char *key, const char *format) {
  // Zero first, so the line is written as 0 when GetCtrlVal does not fill the value.
  T value = 0;
  ui::GetCtrlVal(panel, control, &value);
  WriteValueLine(file, format, key, static_cast<Shown>(value));
  return 1;
}
}  // namespace

int writeIntCtrl(std::FILE *file, int panel, int control, const char *key) {
  // Only this writer checks the panel; the others write whatever panel they are given and always
  // return 1.
  if (panel <= 0) return 0;
  return WriteCtrlValue<int>(file, panel, control, key, "%d");
}

int writeUnsignedIntCtrl(std::FILE *file, int panel, int control, const char *key) {
  return WriteCtrlValue<unsigned>(file, panel, control, key, "%u");
}

int writeFloatCtrl(std::FILE *file, int panel, int control, const char *key) {
  return WriteCtrlValue<float, double>(file, panel, control, key, "%f");
}

int writeDoubleCtrl(std::FILE *file, int panel, int control, const char *key) {
  return WriteCtrlValue<double>(file, panel, control, key, "%f");
}

int writeStrFromTextBox(std::FILE *file, int panel, int control, const char *key) {
  std::string text;
  int lines = 0;
  // Only the box's first line is saved; an empty box or a failed line count writes an empty value.
  if (ui::GetNumTextBoxLines(panel, control, &lines) >= 0 && lines > 0) ui::GetTextBoxLine(panel, control, 0, &text);
  // Cut so the value fits WriteValueLine's buffer and reads back within kSettingsTextMax.
  if (text.size() > static_cast<size_t>(kSettingsTextMax)) text.resize(kSettingsTextMax);
  WriteValueLine(file, "%s", key, text.c_str());
  return 1;
}
