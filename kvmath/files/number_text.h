#pragma once
// Locale-independent number text for the file writers: the same characters as
// printf's "%u", "%.Nf" and "%.Ne" in the "C" locale.
#include <charconv>
#include <cstdint>
#include <string>

namespace kvmath::text {

inline void appendUnsigned(std::string& out, uint64_t v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

inline void appendFixed(std::string& out, double v, int precision) {
    char buf[400];  // the largest double in fixed notation fits
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, precision);
    out.append(buf, r.ptr);
}

inline void appendScientific(std::string& out, double v, int precision) {
    char buf[40];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, precision);
    out.append(buf, r.ptr);
}

}  // namespace kvmath::text
