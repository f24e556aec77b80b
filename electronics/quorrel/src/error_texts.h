#pragma once
// The texts of the error levels, codes and infos, and the text of a code
// together with its info.
#include <cstddef>
#include <cstdint>
#include <span>

namespace quorrel {

struct ErrorText {
    int32_t code;
    const char* text;
};

// Room GetErrorText writes into.
constexpr size_t kErrorTextBytes = 256;

// Every code that has a text of its own.
std::span<const ErrorText> ErrorTextTable();

// The text of one code and 0. A code without a text gives -1 and the unknown-code
// text with its number; above 0x1000000, the system's text of code - 0x1000000
// when the system has one.
int32_t GetErrorText(int32_t code, char (&buffer)[kErrorTextBytes]);

// The text of a code with its info, cut to size - 1 characters and terminated;
// nothing for a null buffer or a size below 1.
void GetErrorInfoText(int32_t code, int32_t info, char* buffer, int32_t size);

}  // namespace quorrel
