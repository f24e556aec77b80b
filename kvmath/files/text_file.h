#pragma once
// Reading and writing the library's text files: whole-file I/O, a line reader
// that takes LF or CR LF, and number conversion with "." whatever the locale.
#include <cstddef>
#include <string>
#include <string_view>

namespace kvmath {

// The longest line the readers take; a longer line fails the step that reads it.
constexpr size_t kMaxLine = 254;

// The readers take only a regular file: a path that names a FIFO, device or
// socket reads as a missing file.
bool ReadWholeFile(const char* path, std::string& out);
// Creates (or with append, extends) the file as binary: line ends are in the bytes.
bool WriteWholeFile(const char* path, std::string_view bytes, bool append = false);
bool FileExists(const char* path);
// Path length in the bounds the readers accept (null counts as length 0).
bool PathLengthIn(const char* path, size_t shortest, size_t longest);

class LineReader {
public:
    explicit LineReader(std::string_view data) : data_(data) {}
    // The next line without its end; false at the end of the data or when the
    // line is longer than `limit`.
    bool next(std::string_view& line, size_t limit = kMaxLine);
    // Lines left, counting a last line without an end.
    size_t linesLeft() const;

private:
    std::string_view data_;
    size_t pos_ = 0;
};

// The number at the start of the text after blanks, as the C library reads it;
// 0 when there is none. Integers saturate at the limits of int.
double LeadingReal(std::string_view text);
int LeadingInt(std::string_view text);
// Parses a real at the start of text (after blanks); the rest is left in `rest`.
bool ParseReal(std::string_view text, double& value, std::string_view& rest);

void AppendFixed(std::string& out, double value, int decimals);       // "%.Nf"
void AppendScientific(std::string& out, double value, int decimals);  // "%.Ne"
void AppendGeneral(std::string& out, double value, int digits);       // "%.Ng"
void AppendInt(std::string& out, long long value);
inline void EndLine(std::string& out) { out += "\r\n"; }

// Copies text into a fixed field, cut to fit and terminated.
void CopyField(char* field, size_t size, std::string_view text);
// The text of a fixed field up to its terminator, never past the field.
std::string_view FieldText(const char* field, size_t size);
// Blanks in place of CR and LF, in place; the field is terminated at its last byte.
void CleanField(char* field, size_t size);

}  // namespace kvmath
