// The macro record and the macro file: a text file of one item per line, the
// program name, the description, the background's date and time, the
// calibration and unit codes, then one line per point: alpha, beta1, beta2,
// epsilon and the background.
#include "tessary_macro.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "platform/win/locale.h"
#include "platform/win/regular_file.h"
#include "settings_lines.h"
#include "tessary_common.h"

namespace {

MacroRecord g_MacroEditor;
MacroRecord g_MacroGenerator;

constexpr const char* kProgramName = "Tessary";
// Lines 5 and 6 are read in chunks of this many characters; a point row is
// read whole, however long "%f" makes it (a value of 1e12 alone takes 20).
constexpr int kLineChars = 99;
// The first line is kept up to this many characters.
constexpr int kFirstLineChars = 99;
constexpr int kShortestFileName = 4;

// The file's lines as a text-mode read gives them: CR LF and LF files read
// alike, and an item's line feed stays with it.
class TextLines {
public:
    explicit TextLines(std::FILE* f) : f_(f) {}

    // At most size - 1 bytes of the next line, its line feed kept and a CR
    // before that dropped; the rest of a longer line is the next read. A line
    // exactly as long as the field fills it, and its line end goes with it.
    // False at the end of the file with nothing read, the buffer then left as
    // it was.
    bool read(char* buffer, int size) {
        int n = 0;
        while (n < size - 1) {
            int c = get();
            if (c == EOF) break;
            if (c == '\r') {
                const int next = get();
                if (next == '\n')
                    c = '\n';
                else
                    unget(next);
            }
            buffer[n++] = static_cast<char>(c);
            if (c == '\n') break;
        }
        if (n == 0) return false;
        buffer[n] = '\0';
        if (n == size - 1 && buffer[n - 1] != '\n') skipLineEnd();
        return true;
    }

    // The whole of the next line, whatever its length, without its line end.
    // False at the end of the file with nothing read.
    bool readWhole(std::string* line) {
        line->clear();
        bool any = false;
        for (int c = get(); c != EOF; c = get()) {
            any = true;
            if (c == '\n') break;
            if (c == '\r') {
                const int next = get();
                if (next == '\n') break;
                unget(next);
            }
            line->push_back(static_cast<char>(c));
        }
        return any;
    }

private:
    int get() { return held_ > 0 ? back_[--held_] : std::getc(f_); }
    void unget(int c) {
        if (c != EOF) back_[held_++] = c;
    }
    void skipLineEnd() {
        const int c = get();
        if (c == '\n') return;
        if (c == '\r') {
            const int next = get();
            if (next == '\n') return;
            unget(next);
        }
        unget(c);
    }

    std::FILE* f_;
    int back_[2] = {};
    int held_ = 0;
};

// A decimal integer at the head of the line; a value outside 0..codes-1 is 0.
int32_t code(const char* line, int codes) {
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(line, &end, 10);
    if (end == line || errno == ERANGE || value < 0 || value >= codes) return 0;
    return static_cast<int32_t>(value);
}

size_t fieldLength(const char* field, size_t size) { return strnlen(field, size); }

// A header item as one line of the file: trailing CRs and LFs dropped, any
// inside it turned into blanks.
std::string oneLine(const char* field, size_t size) {
    std::string text(field, fieldLength(field, size));
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    return text;
}

bool usableFileName(const MacroRecord* rec, size_t shortest) {
    const size_t n = fieldLength(rec->fileName, sizeof rec->fileName);
    return n >= shortest && n < sizeof rec->fileName;
}

// "%f" writes every finite float so that "%f" reads it back (to its six
// decimals); an infinity or NaN it would write as a word.
bool writable(const MacroPoint& p) {
    return std::isfinite(p.alpha) && std::isfinite(p.beta1) && std::isfinite(p.beta2) && std::isfinite(p.epsilon) &&
           std::isfinite(p.background);
}

}  // namespace

MacroRecord* MacroEditorRecord() { return &g_MacroEditor; }
MacroRecord* MacroGeneratorRecord() { return &g_MacroGenerator; }

int ReadMacroFile(MacroRecord* rec) {
    if (!rec || !usableFileName(rec, kShortestFileName)) return -1;
    std::FILE* f = win::OpenRegularFile(rec->fileName, "rb");
    if (!f) return -1;
    win::NumericLocaleGuard numbers;
    rec->count = 0;
    TextLines lines(f);
    char line[kLineChars + 1];
    // A header that ends early leaves the later fields as they were.
    const auto readHeader = [&] {
        if (!lines.read(rec->firstLine, kFirstLineChars + 1)) return false;
        if (!lines.read(rec->description, sizeof rec->description)) return false;
        if (!lines.read(rec->backgroundDate, sizeof rec->backgroundDate)) return false;
        if (!lines.read(rec->backgroundTime, sizeof rec->backgroundTime)) return false;
        if (!lines.read(line, sizeof line)) return false;
        rec->calibration = code(line, kMacroCalibrationCodes);
        if (!lines.read(line, sizeof line)) return false;
        rec->unit = code(line, kMacroUnitCodes);
        return true;
    };
    const bool header = readHeader();
    if (header) {
        std::string row;
        while (rec->count < kMacroMaxPoints && lines.readWhole(&row)) {
            float v[5];
            if (std::sscanf(row.c_str(), "%f, %f, %f, %f, %f", &v[0], &v[1], &v[2], &v[3], &v[4]) < 5) break;
            // "%f" also reads nan and inf, which are no angle: such a row ends the points too.
            if (!std::all_of(std::begin(v), std::end(v), [](float x) { return std::isfinite(x); })) break;
            rec->points[rec->count++] = MacroPoint{{v[0], v[1], v[2], v[3]}, v[4]};
        }
    }
    std::fclose(f);
    return rec->count > 0 ? rec->count : -1;
}

int WriteMacroFile(MacroRecord* rec) {
    if (!rec || !usableFileName(rec, 1)) return -1;
    const int count = rec->count < 0 ? 0 : rec->count > kMacroMaxPoints ? kMacroMaxPoints : rec->count;
    for (int i = 0; i < count; ++i)
        if (!writable(rec->points[i])) return -1;
    // The description is one line of the file, and one line in the record too.
    rec->description[sizeof rec->description - 1] = '\0';
    const std::string description = oneLine(rec->description, sizeof rec->description);
    std::memcpy(rec->description, description.c_str(), description.size() + 1);

    // Written beside the macro, which is replaced only once all of it is
    // written: a failed save leaves the operator's macro as it was.
    SettingsFileWriter writer(rec->fileName);
    std::FILE* f = writer.file();
    if (!f) return -1;
    win::NumericLocaleGuard numbers;
    // Dates and times may still end in their line feed: each item is written
    // as exactly one line, or every later line would be read as the item
    // before it and the points lost.
    std::fprintf(f, "%s\r\n%s\r\n", kProgramName, description.c_str());
    std::fprintf(f, "%s\r\n", oneLine(rec->backgroundDate, sizeof rec->backgroundDate).c_str());
    std::fprintf(f, "%s\r\n", oneLine(rec->backgroundTime, sizeof rec->backgroundTime).c_str());
    std::fprintf(f, "%d\r\n%d\r\n", rec->calibration, rec->unit);
    for (int i = 0; i < count; ++i) {
        const MacroPoint& p = rec->points[i];
        std::fprintf(f, "%f, %f, %f, %f, %f\r\n", static_cast<double>(p.alpha), static_cast<double>(p.beta1),
                     static_cast<double>(p.beta2), static_cast<double>(p.epsilon), static_cast<double>(p.background));
    }
    return writer.Commit() ? count : -1;
}

void MacroInitialize(MacroRecord* rec) {
    if (rec) std::memset(rec, 0, sizeof *rec);
}

void MacroClear(MacroRecord* rec) {
    if (!rec) return;
    rec->count = 0;
    rec->fileName[0] = '\0';
    rec->description[0] = '\0';
}

void MacroBackgroundClear(MacroRecord* rec) {
    if (!rec) return;
    for (MacroPoint& p : rec->points) p.background = 0;
    std::memset(rec->backgroundDate, 0, sizeof rec->backgroundDate);
    std::memset(rec->backgroundTime, 0, sizeof rec->backgroundTime);
}

void GetFileNameFromPath(const char* path, char* name) { FileNameFromFullPath(path, name); }

void StripCRLF(char* text) {
    if (!text) return;
    for (char* p = text; *p; ++p)
        if (*p == '\r' || *p == '\n') *p = ' ';
}
