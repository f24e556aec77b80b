/*
 * Tests the error text table and its two lookups. GetErrorText fills a fixed buffer for one code
 * and returns 0 or -1. GetErrorInfoText chooses between a code's text and its info's text and cuts
 * the result to the caller's buffer. Unknown numbers print in decimal and in upper-case hex with a
 * trailing h, and numbers above kInfoSystemError take the system's message text.
 */
#include "error_texts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "error_codes.h"
#include "platform/win/system_message.h"

using namespace quorrel;

namespace {

// Asks the platform at run time, so expected system texts follow whatever the system returns.
std::string systemText(win::DWORD code) {
    char text[256] = {};
    win::FormatSystemMessage(code, text, sizeof text);
    return text;
}

TEST(ErrorTexts, OneTableOf175DistinctCodes) {
    std::set<int32_t> codes;
    for (const ErrorText& entry : ErrorTextTable()) {
        // insert's second member is false on a repeat, and the message names the repeated code.
        EXPECT_TRUE(codes.insert(entry.code).second) << entry.code;
        ASSERT_NE(entry.text, nullptr);
    }
    EXPECT_EQ(codes.size(), 175u);
}

// A code, its result or info, and the text.
struct Case {
    int32_t code;
    int32_t second;
    std::string text;
};

TEST(ErrorTexts, CodeTexts) {
    // Code 0 gives an empty text with result 0. An unknown code gives -1 and the fallback, with -1
    // shown as its 32-bit pattern FFFFFFFF. kInfoSystemError itself is unknown, +5 takes the
    // system text for 5, and +4 falls back printing just 4.
    const Case cases[] = {
        {0, 0, ""},
        {5, 0, "FUNCTION CALL IGNORED"},
        {51, 0, "WARNING: SPECTRAL DATA LOST"},
        {505, 0, "INVALID PARAMETER VALUE"},
        {862, 0, "LS SECURITY LOCK ENGAGED"},
        {0x10301, 0, "Linqo ACQ Spectra Not Available - CW"},
        {9999, -1, "UNKNOWN ERROR CODE: \t9999 (0x270Fh)\n"},
        {-1, -1, "UNKNOWN ERROR CODE: \t-1 (0xFFFFFFFFh)\n"},
        {0x10007, -1, "UNKNOWN ERROR CODE: \t65543 (0x10007h)\n"},
        {kInfoSystemError, -1, "UNKNOWN ERROR CODE: \t16777216 (0x1000000h)\n"},
        // Above 0x1000000: the system's text of the code's own system error.
        {kInfoSystemError + 5, -1, systemText(5)},
        {kInfoSystemError + 4, -1, "UNKNOWN ERROR CODE: \t4 (0x4h)\n"},
    };
    for (const Case& c : cases) {
        // Left unset: the text is read back after every call, so each path, result -1 included,
        // must write a terminated string.
        char text[kErrorTextBytes];
        EXPECT_EQ(GetErrorText(c.code, text), c.second) << c.code;
        EXPECT_EQ(std::string(text), c.text) << c.code;
    }
}

TEST(ErrorTexts, CodeWithInfoInTheirOrder) {
    // Info 0 gives the code's text and a known info gives the info's text. An unknown info prints
    // the whole number, even in the system range under code 102, while under code 204 the system
    // range gets the system text. Code 312 prints the info as an ID, and code 506 with info 9999
    // prints that number in the unknown-code form.
    const Case cases[] = {
        {505, 0, "INVALID PARAMETER VALUE"},
        {505, 818, "INVALID INTERFACE ID"},
        {102, 7, "UNKNOWN ERROR INFO: \t7 (0x7h)\n"},
        {199, -1, "UNKNOWN ERROR INFO: \t-1 (0xFFFFFFFFh)\n"},
        {102, kInfoSystemError + 5, "UNKNOWN ERROR INFO: \t16777221 (0x1000005h)\n"},
        {312, 4, "ID: \t4\n"},
        {204, kInfoSystemError + 5, systemText(5)},
        {204, kInfoSystemError + 4, "UNKNOWN ERROR INFO: \t4 (0x4h)\n"},
        {506, 9999, "UNKNOWN ERROR CODE: \t9999 (0x270Fh)\n"},
        {9999, 0, "UNKNOWN ERROR CODE: \t9999 (0x270Fh)\n"},
    };
    for (const Case& c : cases) {
        char text[kErrorTextBytes] = {};
        GetErrorInfoText(c.code, c.second, text, sizeof text);
        EXPECT_EQ(std::string(text), c.text) << c.code << "/" << c.second;
    }
}

TEST(ErrorTexts, CodeWithInfoIsCutToTheBuffer) {
    char text[10] = "xxxxxxxxx";
    // A size of 10 holds nine characters and the terminator; a size of 1 holds only the
    // terminator.
    GetErrorInfoText(505, 0, text, 10);
    EXPECT_STREQ(text, "INVALID P");
    GetErrorInfoText(505, 0, text, 1);
    EXPECT_STREQ(text, "");
    text[0] = 'x';
    // Zero and negative sizes write nothing, and a null buffer must return without writing.
    GetErrorInfoText(505, 0, text, 0);
    GetErrorInfoText(505, 0, text, -5);
    EXPECT_EQ(text[0], 'x');
    GetErrorInfoText(505, 0, nullptr, 10);
}

}  // namespace
