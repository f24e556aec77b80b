/*
 * Checks win::FormatSystemMessage, which writes a text for an error code into a caller's buffer
 * and returns the text's full length. Each listed code has a non-empty text, while other codes
 * return 0 and leave the buffer as it was. A short buffer gets a cut, terminated prefix while the
 * return stays the full length, and a zero size or a null buffer returns 0.
 */
#include "platform/win/system_message.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/win/registry.h"

namespace {

TEST(WinSystemMessage, TheStandInsCodesHaveTextsAndNoOtherCodeHasOne) {
    for (win::DWORD code : {win::ERROR_FILE_NOT_FOUND, win::ERROR_ACCESS_DENIED, win::ERROR_INVALID_HANDLE,
                            win::ERROR_OUTOFMEMORY, win::ERROR_SEM_TIMEOUT, win::ERROR_MORE_DATA,
                            win::ERROR_OPERATION_ABORTED, win::ERROR_GEN_FAILURE, win::ERROR_INVALID_FUNCTION,
                            win::ERROR_INSUFFICIENT_BUFFER, win::ERROR_NO_MORE_ITEMS, win::ERROR_IO_INCOMPLETE,
                            win::ERROR_IO_PENDING, win::ERROR_DEVICE_NOT_CONNECTED, win::ERROR_NOT_FOUND}) {
        char text[256] = {};
        EXPECT_GT(win::FormatSystemMessage(code, text, sizeof text), 0u) << code;
        EXPECT_GT(std::strlen(text), 0u) << code;
    }
    for (win::DWORD code : {4u, 7u, 9999u, 0xFFFFFFFFu}) {
        // Starts as "x" so an untouched buffer can be told apart from one that was written.
        char text[8] = "x";
        EXPECT_EQ(win::FormatSystemMessage(code, text, sizeof text), 0u) << code;
        EXPECT_STREQ(text, "x");
    }
}

TEST(WinSystemMessage, TextIsCutToTheBuffer) {
    char whole[256];
    const size_t length = win::FormatSystemMessage(win::ERROR_ACCESS_DENIED, whole, sizeof whole);
    char cut[6] = {};
    // With 6 bytes, 5 characters and a terminator fit, yet the return is still the uncut length.
    EXPECT_EQ(win::FormatSystemMessage(win::ERROR_ACCESS_DENIED, cut, sizeof cut), length);
    EXPECT_EQ(std::string(cut), std::string(whole).substr(0, 5));
    EXPECT_EQ(win::FormatSystemMessage(win::ERROR_ACCESS_DENIED, cut, 0), 0u);
    EXPECT_EQ(win::FormatSystemMessage(win::ERROR_ACCESS_DENIED, nullptr, 10), 0u);
}

}  // namespace
