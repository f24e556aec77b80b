/*
 * Reads and writes plain-text number files: CCoefficientFile pulls blocks of key=value
 * coefficients, CAsciiExport writes a tab-separated table behind a header, and CAsciiImport reads
 * such a table back into caller arrays. Both table classes start at format -1 and touch files only
 * after SetFormat(0); WriteFile and ReadFile take the column arrays as trailing double* arguments,
 * store the counts on the object, then run Write or ReadTable on a file they open and close.
 * SkipHeader steps over the '#' lines and the single column-name line that WriteHeader emits, and
 * numbers are formatted and parsed under a numeric locale guard.
 */
#include "prismel/ascii_table.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "ordinal_thunks.h"
#include "platform/win/locale.h"
#include "prismel/library.h"

namespace {

// One line without its end (LF or CR LF), whatever its length; false at the end of the file.
bool readLine(FILE* f, std::string* line, bool* tooLong = nullptr, size_t limit = 0) {
    line->clear();
    if (tooLong) *tooLong = false;
    int c;
    bool any = false;
    while ((c = std::fgetc(f)) != EOF) {
        any = true;
        if (c == '\n') break;
        // Past the limit the rest of the line is still consumed up to LF and only flagged, so the
        // next read starts on the next line; a limit of 0 means no cap.
        if (limit && line->size() >= limit) {
            if (tooLong) *tooLong = true;
            continue;
        }
        line->push_back(static_cast<char>(c));
    }
    if (!line->empty() && line->back() == '\r') line->pop_back();
    // A last line without LF still counts, and an empty line returns true with an empty string.
    return any;
}

// The number at the start of text (after blanks), as strtod reads it under the
// "C" numeric locale; false when there is none.
bool parseNumber(const char* text, double* out, const char** rest = nullptr) {
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (end == text) return false;
    *out = v;
    if (rest) *rest = end;
    return true;
}

// Like parseNumber but rounds to float, and rest must not be null.
bool parseFloat(const char* text, float* out, const char** rest) {
    char* end = nullptr;
    const float v = std::strtof(text, &end);
    if (end == text) return false;
    *out = v;
    *rest = end;
    return true;
}

char* copyText(const char* s) { return s ? ::strdup(s) : nullptr; }

// ReadBlock's keyIndex picks from these: the A readers use 0 and 2, the C readers 1 and 3. Each
// key is matched with '=' appended, so "A0=" never matches an "A0'=" line.
const char* const kCoefficientKeys[] = {"A0", "C0", "A0'", "C0'"};

}  // namespace

// ---- CCoefficientFile ----

CCoefficientFile::CCoefficientFile() : file(nullptr) {}

CCoefficientFile::~CCoefficientFile() {
    if (file) std::fclose(file);
}

bool CCoefficientFile::Open(const char* path) {
    if (file) {
        std::fclose(file);
        file = nullptr;
    }
    if (path) file = std::fopen(path, "rb");
    return file != nullptr;
}

FILE* CCoefficientFile::GetFile() { return file; }

bool CCoefficientFile::ReadBlock(int keyIndex, int count, double* values) {
    if (!file || keyIndex < 0 || keyIndex > 3 || count < 1 || !values) return false;
    win::NumericLocaleGuard numeric;
    // Every call scans from the top, so blocks can be read in any order and more than once.
    std::rewind(file);
    const std::string key = std::string(kCoefficientKeys[keyIndex]) + "=";
    std::string line;
    int read = 0;
    while (read < count && readLine(file, &line)) {
        // Lines before the key line are skipped; after it, the next count-1 lines are taken
        // whatever their keys. Count 3 over "A0=1.5", "A1=2", "A2=-0.25" gives 1.5, 2, -0.25.
        if (read == 0 && line.compare(0, key.size(), key) != 0) continue;
        // A value line without "=" or without a number ends the block unread.
        const size_t eq = line.find('=');
        if (eq == std::string::npos) return false;
        if (!parseNumber(line.c_str() + eq + 1, &values[read])) return false;
        ++read;
    }
    // A file that ends before count values fails, with the values read so far already written.
    return read == count;
}

bool CCoefficientFile::ReadA(double* a0, double* a1, double* a2) {
    // The local buffer leaves the caller's outputs untouched unless the whole block is read.
    double v[3];
    if (!a0 || !a1 || !a2 || !ReadBlock(0, 3, v)) return false;
    *a0 = v[0];
    *a1 = v[1];
    *a2 = v[2];
    return true;
}

bool CCoefficientFile::ReadAPrime(double* a0, double* a1, double* a2) {
    double v[3];
    if (!a0 || !a1 || !a2 || !ReadBlock(2, 3, v)) return false;
    *a0 = v[0];
    *a1 = v[1];
    *a2 = v[2];
    return true;
}

bool CCoefficientFile::ReadC4(double* c0, double* c1, double* c2, double* c3) {
    double v[4];
    // C0 blocks are read as four or five values by ReadC4 and ReadC5, from the same key line.
    if (!c0 || !c1 || !c2 || !c3 || !ReadBlock(1, 4, v)) return false;
    *c0 = v[0];
    *c1 = v[1];
    *c2 = v[2];
    *c3 = v[3];
    return true;
}

bool CCoefficientFile::ReadCPrime4(double* c0, double* c1, double* c2, double* c3) {
    double v[4];
    if (!c0 || !c1 || !c2 || !c3 || !ReadBlock(3, 4, v)) return false;
    *c0 = v[0];
    *c1 = v[1];
    *c2 = v[2];
    *c3 = v[3];
    return true;
}

bool CCoefficientFile::ReadC5(double* c0, double* c1, double* c2, double* c3, double* c4) {
    double v[5];
    if (!c0 || !c1 || !c2 || !c3 || !c4 || !ReadBlock(1, 5, v)) return false;
    *c0 = v[0];
    *c1 = v[1];
    *c2 = v[2];
    *c3 = v[3];
    *c4 = v[4];
    return true;
}

bool CCoefficientFile::ReadCPrime5(double* c0, double* c1, double* c2, double* c3, double* c4) {
    double v[5];
    if (!c0 || !c1 || !c2 || !c3 || !c4 || !ReadBlock(3, 5, v)) return false;
    *c0 = v[0];
    *c1 = v[1];
    *c2 = v[2];
    *c3 = v[3];
    *c4 = v[4];
    return true;
}

// ---- CAsciiExport ----

CAsciiExport::CAsciiExport() : format(-1), rowCount(0), columnCount(0), title(nullptr), columnNames{} {}

CAsciiExport::~CAsciiExport() {
    std::free(title);
    for (char* n : columnNames) std::free(n);
}

bool CAsciiExport::SetFormat(int f) {
    // A positive format locks the setting; -1 and 0 can still be changed, and only 0 lets
    // WriteFile write.
    if (format > 0) return false;
    format = f;
    return true;
}

bool CAsciiExport::SetTitle(const char* t) {
    // A null title clears it, and the header then prints an empty title line.
    std::free(title);
    title = copyText(t);
    return true;
}

bool CAsciiExport::SetColumnName(unsigned index, const char* name) {
    // WriteFile refuses more than kMaxColumns columns too, so every written column can be named.
    if (index >= kMaxColumns) return false;
    std::free(columnNames[index]);
    columnNames[index] = copyText(name);
    return true;
}

bool CAsciiExport::WriteHeader(FILE* f) {
    if (!f) return false;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[64];
    std::strftime(stamp, sizeof stamp, "%d.%m.%Y %H:%M:%S", &local);
    bool ok = std::fprintf(f, "#ASCII\t%s %s\r\n", stamp, FormatTimeZone(-1)) >= 0;
    // Each write runs before its result is folded into ok, so one failed write does not stop the
    // rest but still makes the call return false.
    ok = std::fprintf(f, "#%s\r\n", title ? title : "") >= 0 && ok;
    // columnCount comes from the last WriteFile, so a direct call before any prints no names, only
    // the line end.
    for (int c = 0; c < columnCount; ++c) {
        const char* name = "N/A";
        if (c < kMaxColumns) {
            // Unnamed columns get "N/A" stored, so later headers reuse the copy.
            if (!columnNames[c]) columnNames[c] = copyText("N/A");
            if (columnNames[c]) name = columnNames[c];
        }
        ok = std::fprintf(f, c == 0 ? "%s" : "\t%s", name) >= 0 && ok;
    }
    ok = std::fputs("\r\n", f) >= 0 && ok;
    return ok;
}

bool CAsciiExport::WriteRows(FILE* f, double** columns) {
    if (!f || !columns) return false;
    // All column pointers are checked before any row is written, so one null pointer writes
    // nothing.
    for (int c = 0; c < columnCount; ++c)
        if (!columns[c]) return false;
    win::NumericLocaleGuard numeric;
    bool ok = true;
    for (int r = 0; r < rowCount; ++r) {
        // %G prints at most six significant digits and uses exponent form for very small or large
        // values: 1.5 prints as 1.5, 0.00001 as 1E-05. Each column array must hold rowCount
        // values.
        for (int c = 0; c < columnCount; ++c) ok = std::fprintf(f, c == 0 ? "%G" : "\t%G", columns[c][r]) >= 0 && ok;
        ok = std::fputs("\r\n", f) >= 0 && ok;
    }
    return ok;
}

bool CAsciiExport::Write(FILE* f, double** columns) {
    const bool header = WriteHeader(f);
    // Rows are written even when the header failed; either failure makes the result false.
    return WriteRows(f, columns) && header;
}

bool CAsciiExport::WriteFile(CAsciiExport* exporter, const char* path, int rows, int columns, ...) {
    if (!exporter || exporter->format < 0 || !path || rows < 1 || columns < 1) return false;
    if (columns > kMaxColumns) return false;  // no more columns can be named
    std::vector<double*> arrays(static_cast<size_t>(columns));
    va_list args;
    va_start(args, columns);
    // Column pointers are taken in argument order before the file is opened.
    for (int c = 0; c < columns; ++c) arrays[static_cast<size_t>(c)] = va_arg(args, double*);
    va_end(args);
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    // The counts stay on the exporter and are used by later direct WriteHeader or WriteRows calls.
    exporter->rowCount = rows;
    exporter->columnCount = columns;
    // A format other than 0 still creates or truncates the file but writes nothing and returns
    // false.
    bool ok = exporter->format == 0 && exporter->Write(f, arrays.data());
    // A failed close also fails the call, since buffered output may not have reached the file.
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

// ---- CAsciiImport ----

CAsciiImport::CAsciiImport() : format(-1), rowCount(0), columnCount(0) {}
CAsciiImport::~CAsciiImport() = default;

bool CAsciiImport::SetFormat(int f) {
    if (format > 0) return false;
    format = f;
    return true;
}

namespace {

bool readTableFile(CAsciiImport* self, const char* path, int rows, int columns, va_list args) {
    if (self->format < 0 || !path || rows < 1 || columns < 1) return false;
    std::vector<double*> arrays(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) arrays[static_cast<size_t>(c)] = va_arg(args, double*);
    // Mode r+b needs an existing file, so a missing path fails here rather than creating one.
    FILE* f = std::fopen(path, "r+b");
    if (!f) return false;
    self->rowCount = rows;
    self->columnCount = columns;
    bool ok = false;
    // Only format 0 reads; the close result does not affect the outcome.
    if (self->format == 0) ok = self->ReadTable(f, arrays.data());
    std::fclose(f);
    return ok;
}

// The ordinal's entry: the member itself is variadic.
bool ReadFileEntry(CAsciiImport* self, const char* path, int rows, int columns, ...) {
    va_list args;
    va_start(args, columns);
    const bool ok = readTableFile(self, path, rows, columns, args);
    va_end(args);
    return ok;
}

}  // namespace

bool CAsciiImport::ReadFile(const char* path, int rows, int columns, ...) {
    va_list args;
    va_start(args, columns);
    const bool ok = readTableFile(this, path, rows, columns, args);
    va_end(args);
    return ok;
}

// Rows are read only after the header was skipped.
bool CAsciiImport::ReadTable(FILE* f, double** columns) { return SkipHeader(f) && ReadRows(f, columns); }

bool CAsciiImport::SkipHeader(FILE* f) {
    if (!f) return false;
    std::string line;
    // Up to 255 lines are examined; a file holding only '#' lines, or more of them than that,
    // fails.
    for (int lines = 0; lines < 255; ++lines) {
        const int first = std::fgetc(f);
        if (first == EOF) return false;
        // The first character is peeked and pushed back so readLine still reads the whole line.
        std::ungetc(first, f);
        bool tooLong = false;
        // '#' lines are capped at 254 characters and fail if longer; the first other line is read
        // in full. For the layout Write produces, three lines are consumed and the stream is left
        // at the first row.
        readLine(f, &line, &tooLong, first == '#' ? 254 : 0);
        if (first != '#') return true;  // the column names: skipped as well
        if (tooLong) return false;
    }
    return false;
}

bool CAsciiImport::ReadRows(FILE* f, double** columns) {
    if (!f || !columns) return false;
    for (int c = 0; c < columnCount; ++c)
        if (!columns[c]) return false;
    win::NumericLocaleGuard numeric;
    std::string line;
    // One row per line: a row short of values cannot take values of the next one.
    for (int i = 0; i < rowCount && readLine(f, &line); ++i) {
        const char* p = line.c_str();
        float v = 0;
        // A line with no leading number ends the reading of all rows; the call still returns true,
        // and rows not reached keep their old contents.
        if (!parseFloat(p, &v, &p)) break;
        // Values pass through float, so 0.1 is stored as 0.100000001490116... in the double
        // column.
        columns[0][i] = v;
        for (int c = 1; c < columnCount; ++c) {
            const char* q = p;
            while (*q == ' ') ++q;
            if (*q != '\t') break;
            if (!parseFloat(q + 1, &v, &p)) break;
            columns[c][i] = v;
        }
    }
    return true;
}

namespace prismel {

OrdinalSpan AsciiTableOrdinals() {
    using F = CCoefficientFile;
    using E = CAsciiExport;
    using I = CAsciiImport;
    // ReadFile is listed through ReadFileEntry, which forwards its variable arguments; the static
    // table keeps the returned span valid after the call.
    static const PrismelOrdinal entries[] = {
        PRISMEL_PLAIN(72, "CCoefficientFile::CCoefficientFile", Construct<F>),
        PRISMEL_PLAIN(97, "CCoefficientFile::~CCoefficientFile", Destroy<F>),
        PRISMEL_MEMBER(296, "CCoefficientFile::Open", &F::Open),
        PRISMEL_MEMBER(195, "CCoefficientFile::GetFile", &F::GetFile),
        PRISMEL_MEMBER(205, "CCoefficientFile::ReadBlock", &F::ReadBlock),
        PRISMEL_MEMBER(201, "CCoefficientFile::ReadA", &F::ReadA),
        PRISMEL_MEMBER(202, "CCoefficientFile::ReadAPrime", &F::ReadAPrime),
        PRISMEL_MEMBER(203, "CCoefficientFile::ReadC4", &F::ReadC4),
        PRISMEL_MEMBER(204, "CCoefficientFile::ReadCPrime4", &F::ReadCPrime4),
        PRISMEL_MEMBER(733, "CCoefficientFile::ReadC5", &F::ReadC5),
        PRISMEL_MEMBER(734, "CCoefficientFile::ReadCPrime5", &F::ReadCPrime5),
        PRISMEL_PLAIN(57, "CAsciiExport::CAsciiExport", Construct<E>),
        PRISMEL_PLAIN(88, "CAsciiExport::~CAsciiExport", Destroy<E>),
        PRISMEL_MEMBER(344, "CAsciiExport::SetFormat", &E::SetFormat),
        PRISMEL_MEMBER(364, "CAsciiExport::SetTitle", &E::SetTitle),
        PRISMEL_MEMBER(335, "CAsciiExport::SetColumnName", &E::SetColumnName),
        PRISMEL_MEMBER(139, "CAsciiExport::WriteHeader", &E::WriteHeader),
        PRISMEL_MEMBER(138, "CAsciiExport::WriteRows", &E::WriteRows),
        PRISMEL_MEMBER(181, "CAsciiExport::Write", &E::Write),
        PRISMEL_PLAIN(184, "CAsciiExport::WriteFile", &E::WriteFile),
        PRISMEL_PLAIN(775, "CAsciiImport::CAsciiImport", Construct<I>),
        PRISMEL_PLAIN(776, "CAsciiImport::~CAsciiImport", Destroy<I>),
        PRISMEL_PLAIN(777, "CAsciiImport::operator=", Assign<I>),
        PRISMEL_MEMBER(782, "CAsciiImport::SetFormat", &I::SetFormat),
        PRISMEL_PLAIN(781, "CAsciiImport::ReadFile", ReadFileEntry),
        PRISMEL_MEMBER(778, "CAsciiImport::ReadTable", &I::ReadTable),
        PRISMEL_PLAIN(780, "CAsciiImport::SkipHeader", &I::SkipHeader),
        PRISMEL_MEMBER(779, "CAsciiImport::ReadRows", &I::ReadRows),
    };
    return entries;
}

}  // namespace prismel
