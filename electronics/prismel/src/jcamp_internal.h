#pragma once
// Internals shared by the JCAMP-DX writer and reader.
#include <map>
#include <regex>
#include <string>

namespace prismel::jcamp {

// Compiles a pattern of the traditional (extended) syntax; with ignoreCase every
// letter outside brackets matches both cases. False when it does not compile.
bool CompileRegex(const char* pattern, bool ignoreCase, std::regex& out);
// Normalised label text -> label index, filled by the first reader.
std::map<std::string, int>& LabelMap();

}  // namespace prismel::jcamp
