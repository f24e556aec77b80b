/*
 * Provides the text-file helpers. Whole files are read through win::OpenRegularFile and written
 * through fopen. A line splitter works over a string_view. Numbers are parsed and printed with
 * std::from_chars and std::to_chars, which ignore the locale. Readers take the bytes from
 * ReadWholeFile, walk them with LineReader, and turn each line into numbers with LeadingReal,
 * LeadingInt or ParseReal. Writers build a string with the Append functions and EndLine, then pass
 * it to WriteWholeFile. CopyField, FieldText and CleanField move text in and out of fixed char
 * fields and keep the terminator inside the field.
 */
#include "files/text_file.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/win/regular_file.h"

namespace kvmath {

namespace {

// Closes the file when its File owner goes out of scope, on every return path.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view skipBlanks(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    return text.substr(i);
}

void appendChars(std::string& out, double value, std::chars_format format, int precision) {
    char buffer[400];  // a fixed double with 8 decimals needs at most 309 + 10
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
    out.append(buffer, r.ptr);
}

}  // namespace

bool ReadWholeFile(const char* path, std::string& out) {
    // out is cleared first; a read error returns false and leaves the bytes read so far in out.
    out.clear();
    if (!path) return false;
    File f(win::OpenRegularFile(path, "rb"));
    if (!f) return false;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0) out.append(buffer, n);
    return !std::ferror(f.get());
}

bool WriteWholeFile(const char* path, std::string_view bytes, bool append) {
    if (!path) return false;
    // Plain fopen here, while the readers open through win::OpenRegularFile.
    File f(std::fopen(path, append ? "ab" : "wb"));
    if (!f) return false;
    std::fwrite(bytes.data(), 1, bytes.size(), f.get());
    return true;  // errors while writing are not reported, only a file that cannot be created
}

bool FileExists(const char* path) {
    if (!path) return false;
    File f(win::OpenRegularFile(path, "rb"));
    return f != nullptr;
}

bool PathLengthIn(const char* path, size_t shortest, size_t longest) {
    // Example: with bounds 2 and 512, a null path and a one-character path both fail.
    const size_t n = path ? std::strlen(path) : 0;
    return n >= shortest && n <= longest;
}

// Splits on LF and drops one CR before it, so ab CR LF cd gives ab, then cd. A line over the limit
// still advances the position, so the next call reads the line after it. A final LF ends the data:
// ab LF gives one line, not an empty second one.
bool LineReader::next(std::string_view& line, size_t limit) {
    if (pos_ >= data_.size()) return false;
    size_t end = data_.find('\n', pos_);
    size_t after;
    if (end == std::string_view::npos) {
        end = data_.size();
        after = end;
    } else {
        after = end + 1;
    }
    size_t len = end - pos_;
    // The first test drops a CR before an LF; the second drops a CR that ends data with no final
    // LF.
    if (len > 0 && end < data_.size() && data_[end - 1] == '\r') --len;
    if (len > 0 && end == data_.size() && data_[end - 1] == '\r') --len;
    line = data_.substr(pos_, len);
    pos_ = after;
    return len <= limit;
}

size_t LineReader::linesLeft() const {
    if (pos_ >= data_.size()) return 0;
    const auto rest = data_.substr(pos_);
    // Example: a LF b counts 1 LF plus 1 unended line, giving 2, while a LF gives 1. rest is never
    // empty here, so back() is valid.
    const size_t ends = static_cast<size_t>(std::count(rest.begin(), rest.end(), '\n'));
    return ends + (rest.back() == '\n' ? 0 : 1);
}

bool ParseReal(std::string_view text, double& value, std::string_view& rest) {
    text = skipBlanks(text);
    // from_chars accepts no leading plus sign, so one is skipped by hand.
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    if (r.ec == std::errc::result_out_of_range) {
        // as strtod: an overflowing number reads as huge, one with a large negative exponent as 0
        const std::string_view number = text.substr(0, static_cast<size_t>(r.ptr - text.data()));
        const size_t e = number.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
        value = tiny ? 0.0 : HUGE_VAL;
        if (number[0] == '-') value = -value;
    } else if (r.ec != std::errc()) {
        return false;
    }
    rest = text.substr(static_cast<size_t>(r.ptr - text.data()));
    return true;
}

double LeadingReal(std::string_view text) {
    double v = 0.0;
    std::string_view rest;
    return ParseReal(text, v, rest) ? v : 0.0;
}

int LeadingInt(std::string_view text) {
    text = skipBlanks(text);
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    long long v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    // Past the range of long long the sign picks the limit; inside it the value is clamped, so
    // 3000000000 gives INT_MAX. Parsing stops at a point, so 12.7 gives 12, and text with no
    // digits gives 0.
    if (r.ec == std::errc::result_out_of_range) return (!text.empty() && text[0] == '-') ? INT_MIN : INT_MAX;
    if (r.ec != std::errc()) return 0;
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

void AppendFixed(std::string& out, double value, int decimals) {
    appendChars(out, value, std::chars_format::fixed, decimals);
}
void AppendScientific(std::string& out, double value, int decimals) {
    appendChars(out, value, std::chars_format::scientific, decimals);
}
void AppendGeneral(std::string& out, double value, int digits) {
    appendChars(out, value, std::chars_format::general, digits);
}
void AppendInt(std::string& out, long long value) {
    char buffer[24];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, r.ptr);
}

void CopyField(char* field, size_t size, std::string_view text) {
    if (size == 0) return;
    // Example: size 4 with text abcdef leaves abc and a terminator; size 0 writes nothing.
    const size_t n = std::min(text.size(), size - 1);
    if (n > 0) std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

std::string_view FieldText(const char* field, size_t size) { return std::string_view(field, strnlen(field, size)); }

void CleanField(char* field, size_t size) {
    if (size == 0) return;
    // Terminated first so the scan below stops inside the field even when it held no nul.
    field[size - 1] = '\0';
    for (size_t i = 0; i < size && field[i]; ++i)
        if (field[i] == '\r' || field[i] == '\n') field[i] = ' ';
}

}  // namespace kvmath
